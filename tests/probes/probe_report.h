#pragma once

#include <QFile>
#include <QString>

// Appends one line to the report file a probe was given.
inline void reportLine(const QString& path, const QString& line)
{
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + QLatin1Char('\n')).toUtf8());
}
