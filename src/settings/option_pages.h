#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vantile {
class OvraOptions;
class OvraState;
}

namespace vantile::settings {

// A check box that shows one option and writes it when the user turns it; showing a new value
// never writes.
class OptionBox {
public:
    OptionBox(QCheckBox* box, std::function<bool()> read, std::function<void(bool)> write);
    void show() const;
    QCheckBox* box() const { return box_; }

private:
    QCheckBox* box_;
    std::function<bool()> read_;
};

// The content of the "Application" group: the Dock option and "Open at login".
class ApplicationPage final : public QWidget {
    Q_OBJECT

public:
    ApplicationPage(OvraOptions& options, QWidget* parent = nullptr);

    // Shows the options and the login state the frame keeps.
    void refresh(bool login);

    QCheckBox* dockBox() const { return dock_.box(); }
    QCheckBox* loginBox() const { return login_; }

signals:
    // The user turned "Open at login".
    void loginTurned(bool on);

private:
    OptionBox dock_;
    QCheckBox* login_ = nullptr;
};

// The content of "Customize App Menu Contents".
class MenuPage final : public QWidget {
    Q_OBJECT

public:
    MenuPage(OvraState& ovra, OvraOptions& options, QWidget* parent = nullptr);
    void refresh();

    QCheckBox* box(int index) const { return boxes_.at(std::size_t(index)).box(); }
    QPushButton* openMenuButton() const { return openMenu_; }

private:
    std::vector<OptionBox> boxes_;
    QPushButton* openMenu_ = nullptr;
};

// The content of "Keyboard Shortcuts": the switch and the fixed description of the shortcuts.
class KeyboardPage final : public QWidget {
    Q_OBJECT

public:
    KeyboardPage(OvraOptions& options, QWidget* parent = nullptr);
    void refresh();

    QCheckBox* shortcutsBox() const { return shortcuts_.box(); }

private:
    OptionBox shortcuts_;
};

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
