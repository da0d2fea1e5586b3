#pragma once

// What the probes that run on an X server share: the X11 platform of the server DISPLAY names,
// and its outputs by name.
#ifdef VANTILE_HAVE_X11_PLATFORM

#include "platform/x11/x11_platform.h"
#include "probes/probe_report.h"

#include <memory>
#include <string>
#include <variant>

// The platform; none, with the reason written to the report, where it cannot open.
inline std::unique_ptr<vantile::platform::x11::X11Platform> openProbePlatform(const QString& reportPath)
{
    std::string error;
    std::unique_ptr<vantile::platform::x11::X11Platform> platform = vantile::platform::x11::X11Platform::open("", &error);
    if (!platform)
        reportLine(reportPath, QStringLiteral("error %1").arg(QString::fromStdString(error)));
    return platform;
}

// The display of the output of that name ("DUMMY1"); 0 when there is none.
inline vantile::platform::DisplayID outputNamed(vantile::platform::x11::X11Platform& platform, const char* name)
{
    for (const vantile::platform::ScreenInfo& s : platform.screens().screens())
        if (s.localizedName == name)
            return vantile::platform::DisplayID(std::get<double>(s.number));
    return 0;
}

#endif
