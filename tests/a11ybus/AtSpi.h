// A small AT-SPI client over D-Bus, as a screen reader talks to applications: it finds
// the accessibility bus through the session bus, registers event listeners with the
// registry, walks an application's tree of accessible objects and calls their
// interfaces (Accessible, Action, Text, EditableText). Every call has a timeout; a
// failed call throws TBusFailure with what was asked and what came back.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <stdexcept>
#include <string>

namespace quorvel::atspi {

class TBusFailure : public std::runtime_error {
public:
    explicit TBusFailure(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// An accessible object: the bus name of its application and its object path.
struct TRef {
    QString service;
    QDBusObjectPath path;
    bool operator==(const TRef& other) const {
        return service == other.service && path == other.path;
    }
};
QDBusArgument& operator<<(QDBusArgument& argument, const TRef& ref);
const QDBusArgument& operator>>(const QDBusArgument& argument, TRef& ref);

// States of AtspiStateType, as bits of the set that GetState gives.
enum TState : unsigned {
    kEditable = 7,
    kEnabled = 8,
    kFocusable = 11,
    kFocused = 12,
    kShowing = 25,
    kVisible = 30,
};

// An event as the application sent it: its kind ("StateChanged", "TextChanged"), its
// detail ("showing", "insert"), the two numbers and the data, and its source object.
struct TEvent {
    QString member;
    QString detail;
    int detail1 = 0;
    int detail2 = 0;
    QVariant data;
    TRef source;
};

// Calls wait this long for their reply unless told otherwise.
inline constexpr int kCallTimeoutMs = 30000;

class TClient : public QObject {
    Q_OBJECT
public:
    // Connects to the accessibility bus at `address`.
    explicit TClient(const QString& address);
    ~TClient() override;

    bool IsConnected() const { return bus_.isConnected(); }

    // Registers a listener for `event` ("object:state-changed:showing") with the
    // registry, and hands every event of the kind `member` of org.a11y.atspi.Event.Object
    // to `handler`.
    void Listen(const QString& event, const QString& member);
    std::function<void(const TEvent&)> handler;

    // The applications that the registry knows.
    QList<TRef> Applications();

    // org.a11y.atspi.Accessible.
    QString Name(const TRef& object);
    QString Description(const TRef& object);
    QString RoleName(const TRef& object);
    QList<TRef> Children(const TRef& object);
    TRef Parent(const TRef& object);
    bool HasState(const TRef& object, TState state);
    // The first object below `root` (itself included) of the role and name given,
    // searched depth first; an empty path when there is none.
    TRef Find(const TRef& root, const QString& roleName, const QString& name);

    // org.a11y.atspi.Action: runs the action named `action` ("Press").
    void DoAction(const TRef& object, const QString& action);
    // The key binding of the action number `index`, as GetKeyBinding gives it.
    QString KeyBinding(const TRef& object, int index);

    // org.a11y.atspi.Text and EditableText.
    int CharacterCount(const TRef& object);
    QString GetText(const TRef& object, int start, int end, int timeoutMs = kCallTimeoutMs);
    // The text of the unit of `boundary` (AtspiTextBoundaryType) at `offset`, and its range.
    QString GetTextAtOffset(const TRef& object, int offset, unsigned boundary, int* start, int* end,
                            int timeoutMs = kCallTimeoutMs);
    void InsertText(const TRef& object, int position, const QString& text,
                    int timeoutMs = kCallTimeoutMs);
    void DeleteText(const TRef& object, int start, int end);

    // A call of `method` on `object`; throws on an error or a reply that does not come.
    QDBusMessage Call(const TRef& object, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}, int timeoutMs = kCallTimeoutMs);

private slots:
    void OnEvent(const QDBusMessage& message);

private:
    QVariant Property(const TRef& object, const QString& interface, const QString& name);

    QDBusConnection bus_;
    QStringList listened_; // members whose signals come to OnEvent
};

} // namespace quorvel::atspi

Q_DECLARE_METATYPE(quorvel::atspi::TRef)
