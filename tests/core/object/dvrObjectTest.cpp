/*
 * Checks dvrObject behaviour from the outside. Destruction observers can still read the object's
 * name and settings. setName names the setting set and fills an empty "name" setting. applySet
 * converts a parsed set line by its type word. Ids are allocated automatically.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/console/dvrCommand.h"
#include "core/object/dvrEvents.h"
#include "core/object/dvrObject.h"
#include "core/settings/dvrSettingSet.h"

namespace {

// Reads the name and a setting of the object that tells it of its destruction.
class NameReader : public dvrObserver {
public:
    ~NameReader() override { stopObserving(); }
    // On a destroyed event the notifier is cast to dvrObject; a null cast result is skipped.
    void onNotify(dvrNotifier* notifier, std::uint32_t events) override {
        if (events & dvrEvent::destroyed) {
            auto* object = dynamic_cast<dvrObject*>(notifier);
            if (object) {
                nameAtDestruction = object->getName();
                customerAtDestruction = object->getSettings()->getText("customer");
            }
        }
        dvrObserver::onNotify(notifier, events);
    }
    std::string nameAtDestruction;
    std::string customerAtDestruction;
};

TEST(dvrObjectTest, ObserversHearOfDestructionWhileNameAndSettingsExist) {
    NameReader reader;
    {
        dvrObject object;
        object.getSettings()->addSetting("customer", "Customer", 1, 0x20);
        object.setName("Camera_1");
        object.getSettings()->setText("customer", "Site A");
        object.addObserver(&reader, 1);
    }
    // The reader ran while the inner-scope object was being destroyed, so these values show that
    // its name and settings still existed at that point.
    EXPECT_EQ(reader.nameAtDestruction, "Camera_1");
    EXPECT_EQ(reader.customerAtDestruction, "Site A");
    // The destroyed object must also have been dropped from the reader's notifier list.
    EXPECT_EQ(reader.notifierCount(), 0u);
}

TEST(dvrObjectTest, SetNameNamesTheSettingsAndFillsAnEmptyName) {
    dvrObject object;
    dvrSettingSet* settings = object.getSettings();
    settings->addSetting("name", "Name", 1, 0x20);
    // The "name" setting is empty here, so setName is expected to fill it and to name the set
    // itself.
    object.setName("Board_7");
    EXPECT_EQ(object.getName(), "Board_7");
    EXPECT_EQ(settings->objectName(), "Board_7");
    EXPECT_EQ(settings->getText("name"), "Board_7");
    // The object's own setting set reports the object as its owner.
    EXPECT_EQ(settings->owner(), &object);

    object.setName("Renamed");
    EXPECT_EQ(settings->objectName(), "Renamed");
    EXPECT_EQ(settings->getText("name"), "Board_7"); // a given name is kept
}

TEST(dvrObjectTest, ApplySetConvertsByTypeWord) {
    dvrObject object;
    dvrSettingSet* settings = object.getSettings();
    settings->addSetting("framerate", "Frame rate", 13, 0x10, 1, 25);
    settings->addSetting("title", "Title", 1, 0x20);
    settings->addSetting("gain", "Gain", 3, 0x40);

    struct Case {
        const char* line;
        const char* key;
        int intValue;
        const char* text;
    } cases[] = {
        {"set camera c framerate INT 12", "framerate", 12, "12"},
        {"set camera c title string Front door", "title", 0, "Front door"},
        {"set camera c gain Float 0.25", "gain", 0, "0.250000"},
        {"set camera c framerate bogus 3", "framerate", 12, "12"}, // unknown type word
        {"set camera c nokey int 3", "framerate", 12, "12"},       // unknown key
    };
    // Cases run in order on the same object, so the two failing lines still see framerate at 12
    // from the first case; each line returns 1 regardless.
    for (const Case& c : cases) {
        EXPECT_EQ(object.applySet(dvrCommand::parse(c.line)), 1) << c.line;
        EXPECT_EQ(settings->getInt(c.key), c.intValue) << c.line;
        // For the float line the stored text is expected with six decimals.
        EXPECT_EQ(settings->getText(c.key), c.text) << c.line;
    }
    // The float line also stores a real value, checked once after the loop.
    EXPECT_FLOAT_EQ(settings->getReal("gain"), 0.25f);
}

TEST(dvrObjectTest, IdsAreUniqueAndAboveTheBoardRange) {
    dvrObject a, b;
    EXPECT_NE(a.getId(), b.getId());
    // Automatically assigned ids lie above 255, while setId may still set a lower one, as 3 shows.
    EXPECT_GT(a.getId(), 255);
    a.setId(3);
    EXPECT_EQ(a.getId(), 3);
}

} // namespace
