#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/object/dvrNotifier.h"
#include "core/settings/dvrSetting.h"

class dvrObject;

// An ordered list of described, typed settings. Changes are announced to observers (event 16)
// and, when published, sent on as "set" lines to the owner or the command interpreter.
//
// Values are guarded by the set's own value lock, so a worker thread reading a value while the
// GUI thread changes it gets either the old or the new value, never a torn one. Observers are
// told after that lock is released.
class dvrSettingSet : public dvrNotifier {
public:
    static constexpr std::size_t maximumNameLength = 31;

    dvrSettingSet();
    ~dvrSettingSet() override;

    void setScope(std::string_view word);
    std::string scope() const;
    void setObjectName(std::string_view name);
    std::string objectName() const;
    void setOwner(dvrObject* owner);
    dvrObject* owner() const;
    void setNotSaved(bool notSaved);
    bool isNotSaved() const;
    void setLocked(bool locked);
    bool isLocked() const;

    void addSetting(std::string_view key, std::string_view label, std::string_view help, int kind,
                    std::uint32_t flags, int low = 0, int high = 0);
    void addSetting(std::string_view key, std::string_view label, int kind, std::uint32_t flags, int low = 0,
                    int high = 0);
    bool insertSetting(std::string_view after, std::string_view key, std::string_view label, std::string_view help,
                       int kind, std::uint32_t flags, int low = 0, int high = 0);
    bool addChoice(std::string_view text, int value);
    bool setLabel(std::string_view key, std::string_view label);
    bool setFlags(std::string_view key, std::uint32_t bits, bool on);
    // For kinds that narrow or hide what their base declared.
    bool setRange(std::string_view key, int low, int high);
    bool setKind(std::string_view key, int kind);

    int find(std::string_view key) const;
    int count() const;
    // A copy of the entry; an index past the end gives the last entry.
    dvrSetting entry(int index) const;
    int getInt(std::string_view key) const;
    std::string getText(std::string_view key) const;
    float getReal(std::string_view key) const;
    int choiceCount(int index) const;
    std::string choiceText(int index, int n) const;
    int choiceValue(int index, int n) const;
    bool hasRealtime() const;

    // Quiet changes: announce event 16 when the value changed, publish nothing.
    bool setInt(int index, int value);
    bool setText(int index, std::string_view text);
    bool setReal(int index, float value);
    bool setInt(std::string_view key, int value);
    bool setText(std::string_view key, std::string_view text);
    bool setReal(std::string_view key, float value);

    // Published changes: the quiet change, then the setting line to the owner or the interpreter.
    bool changeInt(std::string_view key, int value);
    bool changeText(std::string_view key, std::string_view text);
    bool changeReal(std::string_view key, float value);

    void writeSettings(std::string& out) const;
    void writeSettingsAs(std::string& out, std::string_view name) const;
    // The setting lines of one entry as they would be typed to set it again: one per type it is
    // saved as (an entry saved as no type shows its text), whatever the not-saved flags; empty for
    // an unknown key. Lines end in a newline.
    std::string settingLines(std::string_view key) const;

protected:
    // Runs a published setting line at once through the command interpreter.
    virtual void emit(const std::string& line);

private:
    enum class Change { failed, unchanged, changed };

    Change storeInt(int index, int value);
    Change storeText(int index, std::string_view text);
    Change storeReal(int index, float value);
    bool announce(Change change);
    void publish(int index, const char* typeWord);
    std::string line(int index, const char* typeWord, std::string_view objectName, int realDecimals) const;
    // Appends the entry's lines of the types it is saved as; false when it is saved as none.
    bool appendLines(std::string& out, int index, std::string_view objectName) const;
    bool validIndex(int index) const { return index >= 0 && index < static_cast<int>(entries_.size()); }
    int findLocked(std::string_view key) const;

    // Capture threads look settings up for every frame: keys are found through a case-blind index
    // instead of a walk over the list. Holds the first entry of each key, as the walk would.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const;
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    void indexLocked();

    mutable std::mutex valueLock_;
    std::vector<dvrSetting> entries_;
    std::unordered_map<std::string, int, KeyHash, KeyEqual> index_;
    std::string scope_ = "global";
    std::string objectName_ = "global";
    dvrObject* owner_ = nullptr;
    bool notSaved_ = false;
    bool locked_ = false;
};
