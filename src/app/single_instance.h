#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace vantile {

// One running application per user: a later launch asks the running one to reopen (or to open
// its menu panel) and ends.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString address = defaultAddress(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's rendezvous: in the runtime folder when there is one.
    static QString defaultAddress();

    // What a later launch asks of the running application.
    enum class Request { reopen, showMenu };

    // True when this process is now the running application; false when another one was
    // running and has been asked for the request.
    bool claim(Request request = Request::reopen);

signals:
    void reopenRequested();
    void menuRequested();

private:
    bool listen();
    bool askRunning(Request request);

    QString address_;
    QLocalServer* server_ = nullptr;
};

} // namespace vantile
