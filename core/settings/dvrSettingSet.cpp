/*
 * Keeps an ordered vector of setting entries, each holding one value in three mirrored forms (int,
 * text and real), plus a case-blind hash index from key to position. Every read and write goes
 * through one mutex. The store functions update all three forms together and report failed,
 * unchanged or changed, and only a change is announced to observers, after the lock is dropped.
 * Published changes also format a "set scope object key type value" line and hand it to the owner
 * object or the console. Writing out the set emits the same lines for each entry, one per type its
 * flags say it is saved as.
 */
#include "core/settings/dvrSettingSet.h"

#include <cmath>
#include <limits>

#include "core/console/dvrCommand.h"
#include "core/console/dvrConsole.h"
#include "core/object/dvrEvents.h"
#include "core/object/dvrObject.h"
#include "core/text/dvrText.h"

namespace {

std::string decimal(int value) { return std::to_string(value); }

std::string realText(float value) { return dvrText::fixed(value, 6); }

// Float to int by truncation toward zero, e.g. 3.9 gives 3 and -3.9 gives -3. NaN and infinities
// give 0, and out-of-range values clamp to the int limits, so the final cast never overflows.
int truncated(float value) {
    if (!std::isfinite(value))
        return 0;
    // The int maximum rounds up to 2^31 as a float, so >= catches every float too large to cast.
    if (value >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<float>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// A stored text value: one line, at most the value length.
std::string storedValue(std::string_view text) {
    return dvrText::cut(dvrText::singleLine(text), dvrSetting::maximumValueLength);
}

std::string storedName(std::string_view name) {
    return dvrText::cut(dvrText::singleLine(name), dvrSettingSet::maximumNameLength);
}

// Exact, case-sensitive match against the choice texts; the first match wins, and -1 means none.
int choicePosition(const dvrSetting& setting, std::string_view text) {
    for (std::size_t i = 0; i < setting.choices.size(); ++i)
        if (setting.choices[i].text == text)
            return static_cast<int>(i);
    return -1;
}

} // namespace

dvrSettingSet::dvrSettingSet() = default;

// Observers (the editor) must hear of the destruction while the entries still exist.
dvrSettingSet::~dvrSettingSet() { announceDestruction(); }

void dvrSettingSet::setScope(std::string_view word) {
    std::lock_guard<std::mutex> guard(valueLock_);
    // Scope and object name are cut like any stored name, so they enter emitted lines as one line
    // of at most maximumNameLength characters.
    scope_ = storedName(word);
}

std::string dvrSettingSet::scope() const {
    std::lock_guard<std::mutex> guard(valueLock_);
    return scope_;
}

void dvrSettingSet::setObjectName(std::string_view name) {
    std::lock_guard<std::mutex> guard(valueLock_);
    objectName_ = storedName(name);
}

std::string dvrSettingSet::objectName() const {
    std::lock_guard<std::mutex> guard(valueLock_);
    return objectName_;
}

void dvrSettingSet::setOwner(dvrObject* owner) {
    std::lock_guard<std::mutex> guard(valueLock_);
    owner_ = owner;
}

dvrObject* dvrSettingSet::owner() const {
    std::lock_guard<std::mutex> guard(valueLock_);
    return owner_;
}

void dvrSettingSet::setNotSaved(bool notSaved) {
    std::lock_guard<std::mutex> guard(valueLock_);
    notSaved_ = notSaved;
}

bool dvrSettingSet::isNotSaved() const {
    std::lock_guard<std::mutex> guard(valueLock_);
    return notSaved_;
}

void dvrSettingSet::setLocked(bool locked) {
    std::lock_guard<std::mutex> guard(valueLock_);
    locked_ = locked;
}

bool dvrSettingSet::isLocked() const {
    std::lock_guard<std::mutex> guard(valueLock_);
    return locked_;
}

namespace {
dvrSetting describedSetting(std::string_view key, std::string_view label, std::string_view help, int kind,
                            std::uint32_t flags, int low, int high) {
    dvrSetting setting;
    // Key, label and help are each cut to their own maximum length.
    setting.key = dvrText::cut(key, dvrSetting::maximumKeyLength);
    setting.label = dvrText::cut(label, dvrSetting::maximumLabelLength);
    setting.help = dvrText::cut(help, dvrSetting::maximumHelpLength);
    setting.kind = kind;
    setting.flags = flags;
    setting.low = low;
    setting.high = high;
    return setting;
}
} // namespace

void dvrSettingSet::addSetting(std::string_view key, std::string_view label, std::string_view help, int kind,
                               std::uint32_t flags, int low, int high) {
    std::lock_guard<std::mutex> guard(valueLock_);
    // Adding entries notifies no observer.
    entries_.push_back(describedSetting(key, label, help, kind, flags, low, high));
    // emplace leaves an existing key alone, so with duplicate keys the index keeps the first
    // entry's position.
    index_.emplace(entries_.back().key, static_cast<int>(entries_.size()) - 1);
}

void dvrSettingSet::addSetting(std::string_view key, std::string_view label, int kind, std::uint32_t flags, int low,
                               int high) {
    addSetting(key, label, "", kind, flags, low, high);
}

bool dvrSettingSet::insertSetting(std::string_view after, std::string_view key, std::string_view label,
                                  std::string_view help, int kind, std::uint32_t flags, int low, int high) {
    std::lock_guard<std::mutex> guard(valueLock_);
    // The new entry goes right after the entry whose key is after; the call fails if there is no
    // such key.
    int position = findLocked(after);
    if (position < 0)
        return false;
    entries_.insert(entries_.begin() + position + 1, describedSetting(key, label, help, kind, flags, low, high));
    // Every entry past the insertion moved up one, so the whole index is rebuilt rather than
    // patched.
    indexLocked();
    return true;
}

bool dvrSettingSet::addChoice(std::string_view text, int value) {
    std::lock_guard<std::mutex> guard(valueLock_);
    if (entries_.empty())
        return false;
    // Choices attach to the last entry of the list, so an inserted entry receives them only if it
    // sits last.
    entries_.back().choices.push_back(
        dvrSettingChoice{dvrText::cut(text, dvrSetting::maximumChoiceTextLength), value});
    return true;
}

bool dvrSettingSet::setLabel(std::string_view key, std::string_view label) {
    std::lock_guard<std::mutex> guard(valueLock_);
    int index = findLocked(key);
    if (index < 0)
        return false;
    // Label changes are not announced to observers, unlike range, kind and flag changes.
    entries_[index].label = dvrText::cut(label, dvrSetting::maximumLabelLength);
    return true;
}

bool dvrSettingSet::setRange(std::string_view key, int low, int high) {
    {
        std::lock_guard<std::mutex> guard(valueLock_);
        int index = findLocked(key);
        // A reversed range such as low 10, high 5 is refused; equal bounds are accepted.
        if (index < 0 || low > high)
            return false;
        entries_[index].low = low;
        entries_[index].high = high;
    }
    // Observers are told after the block has released the lock, so a handler that reads the set
    // back can take the lock again.
    notify(dvrEvent::settingChanged);
    return true;
}

bool dvrSettingSet::setKind(std::string_view key, int kind) {
    {
        std::lock_guard<std::mutex> guard(valueLock_);
        int index = findLocked(key);
        if (index < 0)
            return false;
        entries_[index].kind = kind;
    }
    notify(dvrEvent::settingChanged);
    return true;
}

bool dvrSettingSet::setFlags(std::string_view key, std::uint32_t bits, bool on) {
    {
        std::lock_guard<std::mutex> guard(valueLock_);
        int index = findLocked(key);
        if (index < 0)
            return false;
        std::uint32_t& flags = entries_[index].flags;
        // Switching on bits of which any is already set, or switching off bits none of which is
        // set, returns true without an event.
        if (on ? (flags & bits) != 0 : (flags & bits) == 0)
            return true;
        flags = on ? (flags | bits) : (flags & ~bits);
    }
    notify(dvrEvent::settingChanged);
    return true;
}

std::size_t dvrSettingSet::KeyHash::operator()(std::string_view key) const {
    std::size_t hash = 14695981039346656037ull;
    for (char c : key) {
        // Only A to Z are lowercased before each byte is mixed in by xor and multiply, so keys
        // that differ only in ASCII case hash alike, as KeyEqual's matching requires.
        hash ^= static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool dvrSettingSet::KeyEqual::operator()(std::string_view a, std::string_view b) const {
    return dvrText::equalsIgnoringCase(a, b);
}

void dvrSettingSet::indexLocked() {
    // Caller holds the lock. Entries are walked in order and emplace ignores repeats, so each key
    // maps to its first entry.
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        index_.emplace(entries_[i].key, static_cast<int>(i));
}

// Caller must hold valueLock_. The transparent hash and equality let a string_view be looked up
// without building a std::string.
int dvrSettingSet::findLocked(std::string_view key) const {
    auto found = index_.find(key);
    return found == index_.end() ? -1 : found->second;
}

int dvrSettingSet::find(std::string_view key) const {
    std::lock_guard<std::mutex> guard(valueLock_);
    return findLocked(key);
}

int dvrSettingSet::count() const {
    std::lock_guard<std::mutex> guard(valueLock_);
    return static_cast<int>(entries_.size());
}

dvrSetting dvrSettingSet::entry(int index) const {
    std::lock_guard<std::mutex> guard(valueLock_);
    // An empty set gives a default entry; otherwise the index is clamped, so -3 gives entry 0 and
    // 9 in a five-entry set gives entry 4.
    if (entries_.empty())
        return dvrSetting();
    if (index < 0)
        index = 0;
    if (index >= static_cast<int>(entries_.size()))
        index = static_cast<int>(entries_.size()) - 1;
    return entries_[index];
}

int dvrSettingSet::getInt(std::string_view key) const {
    std::lock_guard<std::mutex> guard(valueLock_);
    int index = findLocked(key);
    // Unknown keys read as 0, empty text or 0.0.
    return index < 0 ? 0 : entries_[index].intValue;
}

std::string dvrSettingSet::getText(std::string_view key) const {
    std::lock_guard<std::mutex> guard(valueLock_);
    int index = findLocked(key);
    return index < 0 ? std::string() : entries_[index].textValue;
}

float dvrSettingSet::getReal(std::string_view key) const {
    std::lock_guard<std::mutex> guard(valueLock_);
    int index = findLocked(key);
    return index < 0 ? 0.0f : entries_[index].realValue;
}

int dvrSettingSet::choiceCount(int index) const {
    std::lock_guard<std::mutex> guard(valueLock_);
    return validIndex(index) ? static_cast<int>(entries_[index].choices.size()) : 0;
}

std::string dvrSettingSet::choiceText(int index, int n) const {
    std::lock_guard<std::mutex> guard(valueLock_);
    if (!validIndex(index) || n < 0 || n >= static_cast<int>(entries_[index].choices.size()))
        return std::string();
    return entries_[index].choices[n].text;
}

int dvrSettingSet::choiceValue(int index, int n) const {
    std::lock_guard<std::mutex> guard(valueLock_);
    if (!validIndex(index) || n < 0 || n >= static_cast<int>(entries_[index].choices.size()))
        return 0;
    return entries_[index].choices[n].value;
}

bool dvrSettingSet::hasRealtime() const {
    std::lock_guard<std::mutex> guard(valueLock_);
    for (const dvrSetting& setting : entries_)
        if (setting.flags & dvrSettingFlag::realtime)
            return true;
    return false;
}

dvrSettingSet::Change dvrSettingSet::storeInt(int index, int value) {
    std::lock_guard<std::mutex> guard(valueLock_);
    if (!validIndex(index))
        return Change::failed;
    dvrSetting& setting = entries_[index];
    bool numeric = (setting.flags & dvrSettingFlag::savedAsInt) != 0;
    const dvrSettingChoice* choice = nullptr;
    // A choice is used only for entries not saved as int, and only when value is a position in the
    // choice list. For example, value 1 with choices Off, On stores text On, while value 5 stores
    // text "5". The choices' own value fields are not consulted.
    if (!numeric && value >= 0 && value < static_cast<int>(setting.choices.size()))
        choice = &setting.choices[value];
    // The result is unchanged only when all three forms already match what would be written, so a
    // stale text or real is rewritten even when the int is equal.
    if (value == setting.intValue) {
        if (choice && choice->text == setting.textValue)
            return Change::unchanged;
        if (!choice && setting.realValue == static_cast<float>(value) && setting.textValue == decimal(value))
            return Change::unchanged;
    }
    setting.intValue = value;
    setting.textValue = choice ? choice->text : decimal(value);
    setting.realValue = static_cast<float>(value);
    return Change::changed;
}

dvrSettingSet::Change dvrSettingSet::storeText(int index, std::string_view text) {
    // The text is cut to one line before the lock is taken, since that needs no shared state.
    std::string stored = storedValue(text);
    std::lock_guard<std::mutex> guard(valueLock_);
    if (!validIndex(index))
        return Change::failed;
    dvrSetting& setting = entries_[index];
    // The int is parsed from the text, then replaced by the choice position when the text names a
    // choice (e.g. On at position 1 gives 1); the real is parsed separately.
    int newInt = dvrText::toInt(stored);
    if (!(setting.flags & dvrSettingFlag::savedAsInt)) {
        int position = choicePosition(setting, stored);
        if (position >= 0)
            newInt = position;
    }
    float newReal = static_cast<float>(dvrText::toReal(stored));
    if (stored == setting.textValue && newInt == setting.intValue && newReal == setting.realValue)
        return Change::unchanged;
    setting.textValue = std::move(stored);
    setting.intValue = newInt;
    setting.realValue = newReal;
    return Change::changed;
}

dvrSettingSet::Change dvrSettingSet::storeReal(int index, float value) {
    // Non-finite values are refused before any text or int form is built.
    if (!std::isfinite(value))
        return Change::failed;
    // The text carries six decimals and is matched against the choice texts, so a real selects a
    // choice only when a choice text is written exactly in that form.
    std::string text = realText(value);
    std::lock_guard<std::mutex> guard(valueLock_);
    if (!validIndex(index))
        return Change::failed;
    dvrSetting& setting = entries_[index];
    int newInt = truncated(value);
    if (!(setting.flags & dvrSettingFlag::savedAsInt)) {
        int position = choicePosition(setting, text);
        if (position >= 0)
            newInt = position;
    }
    if (value == setting.realValue && newInt == setting.intValue && setting.textValue == text)
        return Change::unchanged;
    setting.realValue = value;
    setting.intValue = newInt;
    setting.textValue = std::move(text);
    return Change::changed;
}

bool dvrSettingSet::announce(Change change) {
    // Only failure reports false. An unchanged value succeeds silently, and a change notifies
    // observers outside the lock, which the store has already released.
    if (change == Change::failed)
        return false;
    if (change == Change::changed)
        notify(dvrEvent::settingChanged);
    return true;
}

bool dvrSettingSet::setInt(int index, int value) { return announce(storeInt(index, value)); }
bool dvrSettingSet::setText(int index, std::string_view text) { return announce(storeText(index, text)); }
bool dvrSettingSet::setReal(int index, float value) { return announce(storeReal(index, value)); }
// The key forms look up the index first; an unknown key gives -1, which the store rejects as
// failed. The lookup and the store each take the lock separately.
bool dvrSettingSet::setInt(std::string_view key, int value) { return setInt(find(key), value); }
bool dvrSettingSet::setText(std::string_view key, std::string_view text) { return setText(find(key), text); }
bool dvrSettingSet::setReal(std::string_view key, float value) { return setReal(find(key), value); }

bool dvrSettingSet::changeInt(std::string_view key, int value) {
    int index = find(key);
    if (!setInt(index, value))
        return false;
    // The line is published even when the value was unchanged, since setInt returns true then too;
    // a failed set publishes nothing.
    publish(index, "int");
    return true;
}

bool dvrSettingSet::changeText(std::string_view key, std::string_view text) {
    int index = find(key);
    if (!setText(index, text))
        return false;
    publish(index, "string");
    return true;
}

bool dvrSettingSet::changeReal(std::string_view key, float value) {
    int index = find(key);
    if (!setReal(index, value))
        return false;
    publish(index, "float");
    return true;
}

std::string dvrSettingSet::line(int index, const char* typeWord, std::string_view objectName,
                                int realDecimals) const {
    // Reads entries_ and scope_ without locking, because callers hold valueLock_ and pass a valid
    // index.
    const dvrSetting& setting = entries_[index];
    std::string_view type = typeWord;
    // The type word picks the form: "int" writes the int, "string" the text, and any other word
    // the real with realDecimals places.
    std::string value = type == "int"      ? decimal(setting.intValue)
                        : type == "string" ? setting.textValue
                                           : dvrText::fixed(setting.realValue, realDecimals);
    // With the default scope and object name "global", key speed and int 7, this gives "set global
    // global speed int 7".
    std::string text = "set ";
    text.append(scope_).append(" ").append(objectName).append(" ").append(setting.key).append(" ");
    text.append(typeWord).append(" ").append(value);
    return text;
}

void dvrSettingSet::publish(int index, const char* typeWord) {
    std::string text;
    dvrObject* owner = nullptr;
    {
        std::lock_guard<std::mutex> guard(valueLock_);
        if (!validIndex(index))
            return;
        // Published real values carry six decimals; written ones four.
        text = line(index, typeWord, objectName_, 6);
        // Text and owner are captured under the lock and used after it, so the owner's applySet or
        // the console may call back into this set without deadlocking on the non-recursive mutex.
        owner = owner_;
    }
    // With an owner, the line is parsed and applied by the owner; without one, it runs through the
    // console.
    if (owner)
        owner->applySet(dvrCommand::parse(text));
    else
        emit(text);
}

void dvrSettingSet::emit(const std::string& line) {
    // Without a console instance, the line is dropped.
    if (dvrConsole* console = dvrConsole::instance())
        console->run(line);
}

// objectName() takes and releases the lock before writeSettingsAs takes it again; calling it while
// holding the lock would deadlock.
void dvrSettingSet::writeSettings(std::string& out) const { writeSettingsAs(out, objectName()); }

void dvrSettingSet::writeSettingsAs(std::string& out, std::string_view name) const {
    std::lock_guard<std::mutex> guard(valueLock_);
    // A not-saved set writes nothing; within a saved set, entries flagged neverSaved are skipped.
    if (notSaved_)
        return;
    // The given name is cut like a stored name, so writing under another name gives lines of the
    // same shape.
    std::string objectName = storedName(name);
    for (int index = 0; index < static_cast<int>(entries_.size()); ++index)
        if (!(entries_[index].flags & dvrSettingFlag::neverSaved))
            appendLines(out, index, objectName);
}

bool dvrSettingSet::appendLines(std::string& out, int index, std::string_view objectName) const {
    const std::uint32_t flags = entries_[index].flags;
    // One line per saved-as flag, in the order int, string, float, with reals at four decimals, so
    // an entry may produce up to three lines.
    if (flags & dvrSettingFlag::savedAsInt)
        out.append(line(index, "int", objectName, 4)).append("\n");
    if (flags & dvrSettingFlag::savedAsText)
        out.append(line(index, "string", objectName, 4)).append("\n");
    if (flags & dvrSettingFlag::savedAsReal)
        out.append(line(index, "float", objectName, 4)).append("\n");
    // True when any of the three saved-as bits is set.
    return flags & (dvrSettingFlag::savedAsInt | dvrSettingFlag::savedAsText | dvrSettingFlag::savedAsReal);
}

std::string dvrSettingSet::settingLines(std::string_view key) const {
    std::lock_guard<std::mutex> guard(valueLock_);
    int index = findLocked(key);
    std::string out;
    // An empty key always gives empty output, even if an entry has an empty key.
    if (!validIndex(index) || key.empty())
        return out;
    if (!appendLines(out, index, objectName_))
        out.append(line(index, "string", objectName_, 4)).append("\n");
    return out;
}
