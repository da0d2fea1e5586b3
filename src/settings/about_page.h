#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace vantile::settings {

// The content of "About Vantile" for a version text.
class AboutPage final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kMakerDomain = "quintavo.example";
    static constexpr const char* kMakerPage = "https://quintavo.example/";

    AboutPage(const QString& version, std::function<void(const QString&)> openURL, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return version_; }
    QLabel* makerLink() const { return link_; }
    // The maker's logo, when the resources hold one.
    QLabel* logo() const { return logo_; }

private:
    QLabel* version_ = nullptr;
    QLabel* link_ = nullptr;
    QLabel* logo_ = nullptr;
};

} // namespace vantile::settings
