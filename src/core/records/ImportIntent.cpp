#include "core/records/ImportIntent.h"

#include "core/support/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

#include <algorithm>
#include <map>

namespace vantry {

namespace {

const QString intentsKey = QStringLiteral("intents");
const QString kindKey = QStringLiteral("kind");
const QString recountKind = QStringLiteral("recount");

// A kind this build does not know is held as an import: the user settles it.
ImportIntent::Kind kindFrom(const std::optional<QString>& raw)
{
    return raw == recountKind ? ImportIntent::Kind::recount : ImportIntent::Kind::import;
}

QJsonObject toJson(const ImportIntent& intent)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), intent.id.toString(QUuid::WithoutBraces));
    if (intent.kind == ImportIntent::Kind::recount)
        o.insert(kindKey, recountKind); // an import writes none, as files before recounts did
    o.insert(QStringLiteral("state"), ImportIntent::rawValue(intent.state));
    if (intent.sessionId)
        o.insert(QStringLiteral("sessionId"), *intent.sessionId);
    o.insert(QStringLiteral("workspaceId"), intent.workspaceId);
    if (intent.workspaceName)
        o.insert(QStringLiteral("workspaceName"), *intent.workspaceName);
    if (intent.bin)
        o.insert(QStringLiteral("bin"), *intent.bin);
    QJsonArray keys;
    for (const QString& key : intent.keys)
        keys.append(key);
    o.insert(QStringLiteral("keys"), keys);
    o.insert(QStringLiteral("printings"), intent.printings);
    o.insert(QStringLiteral("createdAt"), intent.createdAt.toUTC().toString(Qt::ISODateWithMs));
    if (intent.recovered)
        o.insert(QStringLiteral("recovered"), true);
    return o;
}

ImportIntent fromJson(const QJsonValue& value)
{
    const json::Reader r(value, QStringLiteral("intent"));
    ImportIntent intent;
    intent.id = QUuid::fromString(r.string(QStringLiteral("id")));
    if (intent.id.isNull())
        throw json::Error("intent.id: not a UUID");
    const auto state = ImportIntent::stateFromRaw(r.string(QStringLiteral("state")));
    if (!state)
        throw json::Error("intent.state: unknown state");
    intent.state = *state;
    intent.kind = kindFrom(r.optString(kindKey));
    intent.sessionId = r.optString(QStringLiteral("sessionId"));
    intent.workspaceId = r.string(QStringLiteral("workspaceId"));
    intent.workspaceName = r.optString(QStringLiteral("workspaceName"));
    intent.bin = r.optString(QStringLiteral("bin"));
    for (const QJsonValue& key : json::toArray(r.object().value(QStringLiteral("keys")), QStringLiteral("intent.keys")))
        intent.keys.push_back(json::toString(key, QStringLiteral("intent.keys[]")));
    intent.printings = int(json::toInteger(r.object().value(QStringLiteral("printings")), QStringLiteral("intent.printings")));
    intent.createdAt = QDateTime::fromString(r.string(QStringLiteral("createdAt")), Qt::ISODateWithMs);
    intent.recovered = r.optBoolean(QStringLiteral("recovered")).value_or(false);
    return intent;
}

// One token decoded by the strict parser, so that escapes and numbers read as they do there.
std::optional<QJsonValue> decodeToken(const QByteArray& token)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson('[' + token + ']', &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

qsizetype skipSpace(const QByteArray& text, qsizetype at, qsizetype limit)
{
    while (at < limit && isSpace(text.at(at)))
        ++at;
    return at;
}

struct TextString {
    QString value;
    qsizetype end; // past its closing quote
};

// The whole string whose opening quote is at `at`, ending before `limit`.
std::optional<TextString> stringAt(const QByteArray& text, qsizetype at, qsizetype limit)
{
    qsizetype end = at + 1;
    while (end < limit && text.at(end) != '"') {
        if (uchar(text.at(end)) < 0x20)
            return std::nullopt;
        end += text.at(end) == '\\' ? 2 : 1;
    }
    if (end >= limit)
        return std::nullopt;
    const std::optional<QJsonValue> decoded = decodeToken(text.mid(at, end + 1 - at));
    if (!decoded || !decoded->isString())
        return std::nullopt;
    return TextString{decoded->toString(), end + 1};
}

// Reads JSON as far as it is whole. At the first fault (the end of a file cut short, a stray
// byte) the value being read is left out, and every array and object still open ends there
// with the elements and members that were whole.
class WholePrefixReader {
public:
    // `intentDepth`: how deep the objects that are intents lie (2 in a whole file, 0 when reading
    // one intent on its own).
    WholePrefixReader(const QByteArray& text, qsizetype from, int intentDepth = 0)
        : text_(text), at_(from), intentDepth_(intentDepth)
    {
    }

    // None when the value is not whole; a container may be returned cut short, see `broken`.
    std::optional<QJsonValue> value(int depth = 0)
    {
        skipSpace();
        if (at_ >= text_.size() || depth > maxDepth)
            return fault();
        switch (text_.at(at_)) {
        case '{': return object(depth);
        case '[': return array(depth);
        case '"': return string();
        default: return scalar();
        }
    }
    // The reading stopped at a fault, at `position`.
    bool broken() const { return broken_; }
    qsizetype position() const { return at_; }
    // Where the intent that the fault lies in begins; none when it lies outside every intent.
    std::optional<qsizetype> brokenIntent() const { return brokenIntent_; }

private:
    // Intents nest two levels deep; anything deeper is not one of this file's.
    static constexpr int maxDepth = 16;

    std::nullopt_t fault()
    {
        if (!broken_)
            brokenIntent_ = openIntent_;
        broken_ = true;
        return std::nullopt;
    }

    void skipSpace() { at_ = vantry::skipSpace(text_, at_, text_.size()); }

    std::optional<QJsonValue> string()
    {
        const std::optional<TextString> s = stringAt(text_, at_, text_.size());
        if (!s)
            return fault();
        at_ = s->end;
        return QJsonValue(s->value);
    }

    // A number or literal is whole only where something follows it: a cut can shorten 12 to 1.
    std::optional<QJsonValue> scalar()
    {
        static const QByteArray tokenChars = QByteArrayLiteral("+-.0123456789Eaeflnrstu");
        qsizetype end = at_;
        while (end < text_.size() && tokenChars.contains(text_.at(end)))
            ++end;
        if (end >= text_.size() || end == at_)
            return fault();
        const std::optional<QJsonValue> decoded = decodeToken(text_.mid(at_, end - at_));
        if (!decoded)
            return fault();
        at_ = end;
        return decoded;
    }

    QJsonValue array(int depth)
    {
        ++at_;
        QJsonArray out;
        skipSpace();
        if (at_ < text_.size() && text_.at(at_) == ']') {
            ++at_;
            return out;
        }
        while (true) {
            const std::optional<QJsonValue> element = value(depth + 1);
            if (!element)
                return out;
            out.append(*element);
            if (broken_ || !separator(']'))
                return out;
            if (text_.at(at_ - 1) == ']')
                return out;
        }
    }

    QJsonValue object(int depth)
    {
        if (depth == intentDepth_)
            openIntent_ = at_;
        QJsonObject out = members(depth);
        if (depth == intentDepth_)
            openIntent_.reset();
        return out;
    }

    QJsonObject members(int depth)
    {
        ++at_;
        QJsonObject out;
        skipSpace();
        if (at_ < text_.size() && text_.at(at_) == '}') {
            ++at_;
            return out;
        }
        while (true) {
            skipSpace();
            if (at_ >= text_.size() || text_.at(at_) != '"') {
                fault();
                return out;
            }
            const std::optional<QJsonValue> name = string();
            skipSpace();
            if (!name || at_ >= text_.size() || text_.at(at_) != ':') {
                fault();
                return out;
            }
            ++at_;
            const std::optional<QJsonValue> member = value(depth + 1);
            if (!member)
                return out;
            out.insert(name->toString(), *member);
            if (broken_ || !separator('}'))
                return out;
            if (text_.at(at_ - 1) == '}')
                return out;
        }
    }

    // After an element: a comma (more follow) or `close`, consumed; anything else is a fault.
    bool separator(char close)
    {
        skipSpace();
        if (at_ < text_.size() && (text_.at(at_) == ',' || text_.at(at_) == close)) {
            ++at_;
            return true;
        }
        fault();
        return false;
    }

    const QByteArray& text_;
    qsizetype at_;
    int intentDepth_;
    std::optional<qsizetype> openIntent_;
    std::optional<qsizetype> brokenIntent_;
    bool broken_ = false;
};

std::optional<QString> readableString(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Every member but the keys, each where it is readable, marked as recovered. A state this
// build does not know may mean the import call went out: held.
ImportIntent readableMembers(const QJsonObject& o)
{
    ImportIntent intent;
    intent.recovered = true;
    intent.kind = kindFrom(readableString(o, kindKey));
    intent.id = QUuid::fromString(readableString(o, QStringLiteral("id")).value_or(QString()));
    if (intent.id.isNull())
        intent.id = QUuid::createUuid();
    intent.state = ImportIntent::stateFromRaw(readableString(o, QStringLiteral("state")).value_or(QString()))
                       .value_or(ImportIntent::State::sent);
    intent.sessionId = readableString(o, QStringLiteral("sessionId"));
    if (intent.sessionId && intent.sessionId->isEmpty())
        intent.sessionId.reset();
    intent.workspaceId = readableString(o, QStringLiteral("workspaceId")).value_or(QString());
    intent.workspaceName = readableString(o, QStringLiteral("workspaceName"));
    intent.bin = readableString(o, QStringLiteral("bin"));
    const QJsonValue printings = o.value(QStringLiteral("printings"));
    bool counted = false;
    const double count = printings.isString() ? printings.toString().trimmed().toDouble(&counted)
                                              : printings.toDouble();
    counted = counted || printings.isDouble();
    if (counted && count >= 1 && count <= 1e6 && count == double(qint64(count)))
        intent.printings = int(count);
    intent.createdAt = QDateTime::fromString(readableString(o, QStringLiteral("createdAt")).value_or(QString()),
                                             Qt::ISODateWithMs);
    return intent;
}

void addKeys(std::vector<QString>& keys, const std::vector<QString>& more)
{
    for (const QString& key : more)
        if (!key.isEmpty() && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
}

std::vector<QString> stringsOf(const QJsonArray& array)
{
    std::vector<QString> out;
    for (const QJsonValue& key : array)
        if (key.isString())
            out.push_back(key.toString());
    return out;
}

// A whole intent: as it decodes, or else (another shape) its keys with whatever else is
// readable. None when it has no keys array: which scans it holds cannot be told. An intent with
// no key holds nothing and is left out.
std::optional<std::vector<ImportIntent>> recoverWhole(const QJsonObject& o)
{
    try {
        return std::vector<ImportIntent>{fromJson(o)};
    } catch (const json::Error&) {
    }
    const QJsonValue keys = o.value(QStringLiteral("keys"));
    if (!keys.isArray())
        return std::nullopt;
    ImportIntent intent = readableMembers(o);
    addKeys(intent.keys, stringsOf(keys.toArray()));
    if (intent.keys.empty())
        return std::vector<ImportIntent>{};
    return std::vector<ImportIntent>{std::move(intent)};
}

// --- The text of a damaged intent ----------------------------------------------------------
// Where the reader stops inside an intent, its keys are read from its text: the "keys" array is
// found by its name, and every whole string in it is a key, before and after the damage.

// A "{" that opens an object whose first member is one an intent has.
bool opensIntent(const QByteArray& text, qsizetype at)
{
    static const QStringList names{
        QStringLiteral("bin"),         QStringLiteral("createdAt"), QStringLiteral("id"),
        QStringLiteral("keys"),        kindKey,                     QStringLiteral("printings"),
        QStringLiteral("recovered"),   QStringLiteral("sessionId"), QStringLiteral("state"),
        QStringLiteral("workspaceId"), QStringLiteral("workspaceName")};
    const qsizetype quote = skipSpace(text, at + 1, text.size());
    if (quote >= text.size() || text.at(quote) != '"')
        return false;
    const std::optional<TextString> name = stringAt(text, quote, std::min(text.size(), quote + 32));
    if (!name || !names.contains(name->value))
        return false;
    const qsizetype colon = skipSpace(text, name->end, text.size());
    return colon < text.size() && text.at(colon) == ':';
}

// The "[" of the array named by the "keys" at `at`; none when the name is not followed by one
// (a stray byte or two before it are passed over).
std::optional<qsizetype> keysArrayOpening(const QByteArray& text, qsizetype at, qsizetype limit)
{
    qsizetype backslashes = 0;
    while (at - backslashes > 0 && text.at(at - backslashes - 1) == '\\')
        ++backslashes;
    if (backslashes % 2 == 1)
        return std::nullopt; // inside a string
    int stray = 0;
    for (qsizetype p = at + 6; p < limit; ++p) {
        const char c = text.at(p);
        if (c == '[')
            return p;
        if (isSpace(c) || c == ':')
            continue;
        if (QByteArrayLiteral("\",{}]").contains(c) || ++stray > 2)
            return std::nullopt;
    }
    return std::nullopt;
}

struct KeysText {
    std::vector<QString> keys;
    bool closed = false;                // its "]" was found
    std::optional<qsizetype> nextMember; // the quote of the member after it, when it can be told
};

// The whole strings of the keys array opened at `opening`, up to `limit`. Past damage, each
// quote is tried as the start of a key: a string counts when a "," or "]" follows it or it
// follows a "[" or ","; a string followed by ":" is the intent's next member, so the array
// ended before it.
KeysText readKeysArray(const QByteArray& text, qsizetype opening, qsizetype limit)
{
    KeysText out;
    // A "]" that ends the array is followed by the next member or the end of the intent; a
    // stray one by more keys.
    auto closesArray = [&](qsizetype at) {
        const qsizetype next = skipSpace(text, at + 1, limit);
        return next >= limit || text.at(next) == ',' || text.at(next) == '}';
    };
    auto closeAt = [&](qsizetype at) {
        out.closed = true;
        const qsizetype comma = skipSpace(text, at + 1, limit);
        if (comma < limit && text.at(comma) == ',') {
            const qsizetype quote = skipSpace(text, comma + 1, limit);
            if (quote < limit && text.at(quote) == '"')
                out.nextMember = quote;
        }
    };
    auto previous = [&](qsizetype at) {
        while (at > opening && isSpace(text.at(at - 1)))
            --at;
        return text.at(at - 1);
    };

    bool atElement = true; // right after the "[" or a ",": a whole string here is a key
    qsizetype p = opening + 1;
    while (p < limit) {
        p = skipSpace(text, p, limit);
        if (p >= limit)
            break;
        const char c = text.at(p);
        if (c == ']' && closesArray(p)) {
            closeAt(p);
            return out;
        }
        if (c == '"') {
            const std::optional<TextString> s = stringAt(text, p, limit);
            const qsizetype after = s ? skipSpace(text, s->end, limit) : limit;
            const char next = after < limit ? text.at(after) : '\0';
            if (s && next == ':') {
                out.nextMember = p;
                return out;
            }
            const bool key = s && (atElement || next == ',' || next == ']' || previous(p) == '[' || previous(p) == ',');
            if (!key) {
                // Not a key here: the next quote may open one.
                atElement = false;
                ++p;
                continue;
            }
            addKeys(out.keys, {s->value});
            if (next == ',') {
                atElement = true;
                p = after + 1;
                continue;
            }
            if (next == ']' && closesArray(after)) {
                closeAt(after);
                return out;
            }
            // Damage right after a whole key: its closing quote may open the next one.
            atElement = false;
            p = s->end - 1;
            continue;
        }
        if (c == '{' || c == '}' || c == ':')
            return out; // past the array
        atElement = false;
        ++p;
    }
    return out;
}

// The members of the object `text` begins with, as far as they are whole.
QJsonObject wholeMembers(const QByteArray& text)
{
    WholePrefixReader reader(text, 0);
    const std::optional<QJsonValue> value = reader.value();
    return value && value->isObject() ? value->toObject() : QJsonObject();
}

// The intents past the fault at `from` (the "{" of the intent the damage lies in, when
// `inIntent`), in the order of the file; `untold` when an intent's scans cannot be told apart.
std::vector<ImportIntent> recoverPastFault(const QByteArray& data, qsizetype from, bool inIntent, bool& untold)
{
    std::vector<qsizetype> starts;
    if (inIntent)
        starts.push_back(from);
    for (qsizetype at = data.indexOf('{', inIntent ? from + 1 : from); at >= 0; at = data.indexOf('{', at + 1))
        if (opensIntent(data, at))
            starts.push_back(at);
    auto limitAfter = [&](qsizetype at) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        return next == starts.end() ? data.size() : *next;
    };
    // Each "keys" name past the fault that opens an array, with that array's "[".
    std::map<qsizetype, qsizetype> keysArrays;
    const QByteArray keysName = QByteArrayLiteral("\"keys\"");
    for (qsizetype at = data.indexOf(keysName, from); at >= 0; at = data.indexOf(keysName, at + 1))
        if (const std::optional<qsizetype> opening = keysArrayOpening(data, at, limitAfter(at)))
            keysArrays.emplace(at, *opening);

    std::map<qsizetype, ImportIntent> found; // by where each begins
    // A damaged intent: the whole strings of its keys array, and whatever else is readable.
    auto fromText = [&](qsizetype at, const QJsonObject& before) -> bool {
        const auto array = keysArrays.find(at);
        const KeysText keys = readKeysArray(data, array->second, limitAfter(at));
        keysArrays.erase(array);
        QJsonObject members = before;
        if (keys.nextMember) {
            const QJsonObject after = wholeMembers('{' + data.mid(*keys.nextMember, limitAfter(at) - *keys.nextMember));
            for (auto it = after.begin(); it != after.end(); ++it)
                if (!members.contains(it.key()))
                    members.insert(it.key(), it.value());
        }
        ImportIntent intent = readableMembers(members);
        intent.state = ImportIntent::State::sent; // the import call may have gone out
        addKeys(intent.keys, keys.keys);
        addKeys(intent.keys, stringsOf(before.value(QStringLiteral("keys")).toArray()));
        if (intent.keys.empty() && !keys.closed)
            return false; // its keys were there, but not one can be read
        if (!intent.keys.empty())
            found.emplace(at, std::move(intent));
        return true;
    };

    for (size_t i = 0; i < starts.size(); ++i) {
        const qsizetype start = starts[i];
        const qsizetype limit = i + 1 < starts.size() ? starts[i + 1] : data.size();
        WholePrefixReader one(data, start);
        const std::optional<QJsonValue> value = one.value();
        const QJsonObject read = value && value->isObject() ? value->toObject() : QJsonObject();
        const auto own = keysArrays.lower_bound(start);
        if (!one.broken() && one.position() <= limit) {
            keysArrays.erase(own, keysArrays.lower_bound(one.position()));
            const std::optional<std::vector<ImportIntent>> whole = recoverWhole(read);
            untold = untold || !whole;
            for (const ImportIntent& intent : whole.value_or(std::vector<ImportIntent>{}))
                found.emplace(start, intent);
            continue;
        }
        // Damaged before its keys, or in their name: they cannot be told.
        const bool named = own != keysArrays.end() && own->first < limit;
        if (!named || !fromText(own->first, read))
            untold = true;
    }
    // A keys array whose intent's opening was damaged too, or a second one in an intent: an
    // intent of its own.
    while (!keysArrays.empty())
        if (!fromText(keysArrays.begin()->first, QJsonObject()))
            untold = true;

    std::vector<ImportIntent> out;
    for (auto& [at, intent] : found)
        out.push_back(std::move(intent));
    return out;
}

} // namespace

QString ImportIntent::rawValue(State state)
{
    switch (state) {
    case State::reserved: return QStringLiteral("reserved");
    case State::sent: return QStringLiteral("sent");
    case State::imported: return QStringLiteral("imported");
    }
    return {};
}

std::optional<ImportIntent::State> ImportIntent::stateFromRaw(const QString& raw)
{
    for (State s : {State::reserved, State::sent, State::imported})
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

QByteArray ImportIntentList::encoded() const
{
    QJsonArray array;
    for (const ImportIntent& intent : intents)
        array.append(toJson(intent));
    return json::serialize(QJsonObject{{intentsKey, array}});
}

std::optional<ImportIntentList> ImportIntentList::decodeStrict(const QByteArray& data)
{
    try {
        const QJsonObject root = json::parseObject(data);
        ImportIntentList list;
        for (const QJsonValue& value : json::toArray(root.value(intentsKey), intentsKey))
            list.intents.push_back(fromJson(value));
        return list;
    } catch (const json::Error&) {
        return std::nullopt;
    }
}

std::optional<ImportIntentList> ImportIntentList::recover(const QByteArray& data, Unreadable* why)
{
    auto unreadable = [why](Unreadable reason) -> std::optional<ImportIntentList> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    ImportIntentList list;
    WholePrefixReader reader(data, 0, 2);
    const std::optional<QJsonValue> root = reader.value();
    QJsonArray whole = root && root->isObject() ? root->toObject().value(intentsKey).toArray() : QJsonArray();
    // The intent the reader stopped inside is read from its text below.
    if (reader.brokenIntent() && !whole.isEmpty())
        whole.removeLast();
    bool untold = false; // an import whose keys cannot be told apart
    for (const QJsonValue& value : whole) {
        if (!value.isObject())
            continue;
        const std::optional<std::vector<ImportIntent>> intents = recoverWhole(value.toObject());
        untold = untold || !intents;
        if (intents)
            list.intents.insert(list.intents.end(), intents->begin(), intents->end());
    }
    if (reader.broken()) {
        const std::vector<ImportIntent> intents = recoverPastFault(
            data, reader.brokenIntent().value_or(reader.position()), reader.brokenIntent().has_value(), untold);
        list.intents.insert(list.intents.end(), intents.begin(), intents.end());
    }
    const bool anyKey = std::any_of(list.intents.begin(), list.intents.end(),
                                    [](const ImportIntent& i) { return !i.keys.empty(); });
    if (!anyKey)
        return unreadable(Unreadable::noScans);
    if (untold)
        return unreadable(Unreadable::anImportsScans);
    return list;
}

} // namespace vantry
