/*
 * Talks to accessible applications over D-Bus by the AT-SPI interfaces. Queries and actions pass
 * through Call, which blocks until the reply and turns an error into TBusFailure; First then takes
 * the typed value out of the reply, and Property also unwraps the variant around it. Events take
 * the other direction: Listen subscribes to a signal and registers the event, and OnEvent packs
 * each signal into a TEvent for the handler.
 */
#include "AtSpi.h"

#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>

namespace quorvel::atspi {

namespace {

const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kEditableText = QStringLiteral("org.a11y.atspi.EditableText");
const QString kEventObject = QStringLiteral("org.a11y.atspi.Event.Object");
// Qt keeps connections by name, so two clients alive in one process would share this one, and the
// destructor of either would drop the name.
const QString kConnectionName = QStringLiteral("quorvel-atspi-client");

QString Describe(const TRef& object, const QString& method) {
    // Gives, for example, "GetText on :1.5 /some/path". All three values are replaced in one pass,
    // so a percent sign within one is not taken for a placeholder.
    return QStringLiteral("%1 on %2 %3").arg(method, object.service, object.path.path());
}

template <typename T> T First(const QDBusMessage& reply) {
    if (reply.arguments().isEmpty()) {
        throw TBusFailure(QStringLiteral("empty reply to ") + reply.member());
    }
    const QVariant value = reply.arguments().constFirst();
    // Structures and arrays of them arrive still marshalled, as a QDBusArgument, and need the
    // stream operators; simple values such as bool or QString are already in the QVariant. There,
    // a value that cannot be converted gives a default T and no failure.
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<T>(value.value<QDBusArgument>());
    }
    return value.value<T>();
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const TRef& ref) {
    argument.beginStructure();
    // Service, then path: the reading operator below must keep the same order.
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TRef& ref) {
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

TClient::TClient(const QString& address)
    : bus_(QDBusConnection::connectToBus(address, kConnectionName)) {
    // Lets Qt marshal references held in a QVariant. The element type is registered before the
    // list, whose signature builds on it. The connection is not tested here: if it failed, the
    // first Call throws.
    qDBusRegisterMetaType<TRef>();
    qDBusRegisterMetaType<QList<TRef>>();
}

TClient::~TClient() {
    QDBusConnection::disconnectFromBus(kConnectionName);
}

// `event` is the name the registry knows, `member` the D-Bus signal that carries it. Several
// events may share a member: it is subscribed once, while each event is still registered.
void TClient::Listen(const QString& event, const QString& member) {
    // The match rule first, so that no event is missed once the application hears of
    // the listener.
    if (!listened_.contains(member)) {
        // The empty service and path match any sender and any object.
        if (!bus_.connect(QString(), QString(), kEventObject, member, this,
                          SLOT(OnEvent(QDBusMessage)))) {
            throw TBusFailure(QStringLiteral("cannot listen to ") + member);
        }
        // Noted only after success, so a later call can try a failed subscription again.
        listened_ << member;
    }
    const TRef registry{kRegistry, QDBusObjectPath(QStringLiteral("/org/a11y/atspi/registry"))};
    Call(registry, kRegistry, QStringLiteral("RegisterEvent"), {event, QStringList(), QString()});
}

void TClient::OnEvent(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    // Signals with fewer than four arguments are dropped, which keeps the indexing below in range.
    if (!handler || args.size() < 4) {
        return;
    }
    TEvent event;
    event.member = message.member();
    event.detail = args.at(0).toString();
    event.detail1 = args.at(1).toInt();
    event.detail2 = args.at(2).toInt();
    // The payload comes wrapped in a D-Bus variant; the handler gets the value inside.
    event.data = args.at(3).value<QDBusVariant>().variant();
    event.source = TRef{message.service(), QDBusObjectPath(message.path())};
    handler(event);
}

QList<TRef> TClient::Applications() {
    // The registry's root object has the running applications as its children.
    const TRef root{kRegistry, QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    return Children(root);
}

QDBusMessage TClient::Call(const TRef& object, const QString& interface, const QString& method,
                           const QVariantList& arguments, int timeoutMs) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(object.service, object.path.path(), interface, method);
    message.setArguments(arguments);
    // Blocks without running the event loop, so no event reaches the handler during a call. A
    // timeout also comes back as an error message and throws below.
    const QDBusMessage reply = bus_.call(message, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw TBusFailure(Describe(object, interface + QLatin1Char('.') + method) +
                          QStringLiteral(": ") + reply.errorName() + QStringLiteral(" ") +
                          reply.errorMessage());
    }
    return reply;
}

QVariant TClient::Property(const TRef& object, const QString& interface, const QString& name) {
    const QDBusMessage reply = Call(object, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {interface, name});
    return First<QDBusVariant>(reply).variant();
}

QString TClient::Name(const TRef& object) {
    return Property(object, kAccessible, QStringLiteral("Name")).toString();
}

QString TClient::Description(const TRef& object) {
    return Property(object, kAccessible, QStringLiteral("Description")).toString();
}

QString TClient::RoleName(const TRef& object) {
    return First<QString>(Call(object, kAccessible, QStringLiteral("GetRoleName")));
}

QList<TRef> TClient::Children(const TRef& object) {
    return First<QList<TRef>>(Call(object, kAccessible, QStringLiteral("GetChildren")));
}

TRef TClient::Parent(const TRef& object) {
    const QVariant parent = Property(object, kAccessible, QStringLiteral("Parent"));
    // Property has removed the variant, but the reference inside is a structure and still
    // marshalled.
    return qdbus_cast<TRef>(parent.value<QDBusArgument>());
}

bool TClient::HasState(const TRef& object, TState state) {
    const auto bits = First<QList<unsigned>>(Call(object, kAccessible, QStringLiteral("GetState")));
    // States are bits packed into 32-bit words, lowest first: state 40 is bit 8 of word 1. A state
    // beyond the words received counts as not set.
    const auto word = static_cast<qsizetype>(state / 32);
    return word < bits.size() && (bits.at(word) & (1U << (state % 32))) != 0;
}

// Searches depth first, the root included, and returns the first exact match; an empty path means
// none was found. Each object visited costs blocking calls, and one that answers with an error
// ends the whole search with TBusFailure.
TRef TClient::Find(const TRef& root, const QString& roleName, const QString& name) {
    // The name is asked for only when the role matches, which saves a call on the other objects.
    if (RoleName(root) == roleName && Name(root) == name) {
        return root;
    }
    for (const TRef& child : Children(root)) {
        const TRef found = Find(child, roleName, name);
        if (!found.path.path().isEmpty()) {
            return found;
        }
    }
    return {};
}

// AT-SPI runs actions by index, so the name is first looked up among the object's actions. A
// missing action and a refused one both throw.
void TClient::DoAction(const TRef& object, const QString& action) {
    const QString interface = QStringLiteral("org.a11y.atspi.Action");
    const int count = Property(object, interface, QStringLiteral("NActions")).toInt();
    for (int i = 0; i < count; ++i) {
        if (First<QString>(Call(object, interface, QStringLiteral("GetName"), {i})) == action) {
            if (!First<bool>(Call(object, interface, QStringLiteral("DoAction"), {i}))) {
                throw TBusFailure(Describe(object, action) + QStringLiteral(" refused"));
            }
            return;
        }
    }
    throw TBusFailure(Describe(object, action) + QStringLiteral(": no such action"));
}

QString TClient::KeyBinding(const TRef& object, int index) {
    return First<QString>(Call(object, QStringLiteral("org.a11y.atspi.Action"),
                               QStringLiteral("GetKeyBinding"), {index}));
}

int TClient::CharacterCount(const TRef& object) {
    return Property(object, kText, QStringLiteral("CharacterCount")).toInt();
}

QString TClient::GetText(const TRef& object, int start, int end, int timeoutMs) {
    return First<QString>(Call(object, kText, QStringLiteral("GetText"), {start, end}, timeoutMs));
}

QString TClient::GetTextAtOffset(const TRef& object, int offset, unsigned boundary, int* start,
                                 int* end, int timeoutMs) {
    const QDBusMessage reply =
        Call(object, kText, QStringLiteral("GetTextAtOffset"), {offset, boundary}, timeoutMs);
    const QVariantList args = reply.arguments();
    // Checked before the outputs are written: on failure `start` and `end` keep their values. Both
    // pointers must be valid.
    if (args.size() != 3) {
        throw TBusFailure(QStringLiteral("GetTextAtOffset: a reply of %1 values").arg(args.size()));
    }
    *start = args.at(1).toInt();
    *end = args.at(2).toInt();
    return args.at(0).toString();
}

void TClient::InsertText(const TRef& object, int position, const QString& text, int timeoutMs) {
    // The length counts UTF-16 units, as QString does: a character outside the Basic Multilingual
    // Plane counts as 2.
    const auto length = static_cast<int>(text.size());
    if (!First<bool>(Call(object, kEditableText, QStringLiteral("InsertText"),
                          {position, text, length}, timeoutMs))) {
        throw TBusFailure(Describe(object, QStringLiteral("InsertText")) +
                          QStringLiteral(" refused"));
    }
}

// Only an error reply throws. The reply's value is not read, so a normal return does not tell
// whether text was removed.
void TClient::DeleteText(const TRef& object, int start, int end) {
    Call(object, kEditableText, QStringLiteral("DeleteText"), {start, end});
}

} // namespace quorvel::atspi
