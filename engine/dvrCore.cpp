/*
 * Holds the single process-wide engine behind an atomic pointer and carries out its console words,
 * its configuration sections and its refresh. create builds the core and at once makes it the
 * source of the saved board, camera and user sections. registerCommands then binds the console
 * words and the board and camera setting scopes, each handler capturing this. Commands act on the
 * board and camera containers, and capturing_ decides whether a change must stop and restart
 * capture or start a new camera at once. shutDown takes down capture, devices, bindings and users
 * in that order, and the destructor also clears the section callbacks.
 */
#include "engine/dvrCore.h"

#include <atomic>

#include "cameras/dvrCamera.h"
#include "cameras/dvrCameraContainer.h"
#include "core/config/dvrConfigurationSections.h"
#include "core/console/dvrCommand.h"
#include "core/console/dvrConsole.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingLines.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "core/users/dvrLoginChecker.h"
#include "core/users/dvrUserList.h"
#include "devices/dvrBoard.h"
#include "devices/dvrBoardContainer.h"
#include "engine/dvrDeviceKinds.h"
#include "engine/dvrStatusGatherer.h"
#include "engine/dvrStatusTable.h"

namespace {

// Null until create and again after destroy; instance, create and destroy all go through this one
// pointer.
std::atomic<dvrCore*> theCore{nullptr};

// Names of up to maximumNameLength (31) characters pass: a 31-character name is accepted and a
// 32-character one is logged and refused. The logged copy is shortened and put on one line, so a
// very long or multi-line argument still gives one readable log line.
bool nameFits(std::string_view name) {
    if (name.size() <= dvrCore::maximumNameLength)
        return true;
    logMessage("[CORE] Name `%s' is longer than %zu characters, not added.\n",
               dvrText::singleLine(dvrText::cut(name, 64)).c_str(), dvrCore::maximumNameLength);
    return false;
}

} // namespace

dvrCore* dvrCore::instance() { return theCore.load(); }

// A second call returns the existing core unchanged. The sections are registered before the
// pointer is stored, so a core that instance returns already feeds the configuration sections.
dvrCore* dvrCore::create() {
    if (!theCore.load()) {
        auto* core = new dvrCore();
        core->registerConfigurationSections();
        theCore.store(core);
    }
    return theCore.load();
}

// shutDown runs while instance still returns this core, and the pointer is cleared before delete,
// so instance never yields a deleted object.
void dvrCore::destroy() {
    dvrCore* core = theCore.load();
    if (!core)
        return;
    core->shutDown();
    theCore.store(nullptr);
    delete core;
}

dvrCore::dvrCore()
    : boards_(std::make_unique<dvrBoardContainer>()), cameras_(std::make_unique<dvrCameraContainer>()),
      users_(std::make_unique<dvrUserList>()) {
    // Kinds are registered after the containers and the user list exist, because the factories
    // keep references to the camera container, the status publication and the user list.
    dvrDeviceKinds::registerAll(*boards_, *cameras_, statusPublication_, *users_);
    // Gives the user list the group setting of a named camera; an unknown camera gives no value
    // instead of a group number.
    users_->setCameraGroupLookup([this](std::string_view name) -> std::optional<int> {
        dvrCamera* camera = cameras_->findCamera(name);
        if (!camera)
            return std::nullopt;
        return camera->getSettings()->getInt("group");
    });
}

// Calling shutDown here also covers a core that is deleted directly. The section callbacks capture
// this, so they are cleared, but only when this core installed them.
dvrCore::~dvrCore() {
    shutDown();
    if (sectionsRegistered_) {
        dvrConfigurationSections::setBoards(nullptr);
        dvrConfigurationSections::setCameras(nullptr);
        dvrConfigurationSections::setUsers(nullptr);
    }
}

// Each callback builds its section from the live containers when it is called, so a save holds the
// objects and setting lines present at that moment.
void dvrCore::registerConfigurationSections() {
    sectionsRegistered_ = true;
    dvrConfigurationSections::setBoards([this] {
        std::vector<dvrConfigurationSections::Board> list;
        for (dvrBoard* board : boards_->boards()) {
            std::string settings;
            board->getSettings()->writeSettings(settings);
            list.push_back({board->getTypeName(), board->getName(), settings});
        }
        return list;
    });
    dvrConfigurationSections::setCameras([this] {
        std::vector<dvrConfigurationSections::Camera> list;
        for (dvrCamera* camera : cameras_->cameras()) {
            // A remote recorder's cameras come back through that recorder's board.
            if (camera->getBoard() && camera->getBoard()->isRemote())
                continue;
            dvrSettingSet* settings = camera->getSettings();
            std::string lines;
            settings->writeSettings(lines);
            // A camera without a board is saved with an empty board name.
            list.push_back({camera->getBoard() ? camera->getBoard()->getName() : std::string(), camera->getInput(),
                            camera->getName(), settings->getInt("framerate"), lines});
        }
        return list;
    });
    dvrConfigurationSections::setUsers([this] {
        std::vector<dvrConfigurationSections::User> list;
        for (std::size_t i = 0; i < users_->userCount(); ++i) {
            dvrUserList::UserPointer user = users_->userAt(i);
            // The loop ends at the first missing user, so no entry after that index is saved.
            if (!user)
                break;
            std::string lines;
            user->settings().writeSettings(lines);
            list.push_back({user->login(), user->password(), lines});
        }
        return list;
    });
}

// Every handler captures this. shutDown later clears the Status handler, the user words and the
// two setting scopes.
void dvrCore::registerCommands(dvrConsole& console) {
    console.setHandler("AddCard", [this](const dvrCommand& c) { return addCard(c); });
    console.setHandler("DelCard", [this](const dvrCommand& c) { return delCard(c); });
    console.setHandler("DelCards", [this](const dvrCommand& c) { return delCards(c); });
    console.setHandler("AddCamera", [this](const dvrCommand& c) { return addCamera(c); });
    console.setHandler("DelCamera", [this](const dvrCommand& c) { return delCamera(c); });
    console.setHandler("DelCameras", [this](const dvrCommand& c) { return delCameras(c); });
    console.setHandler("Dome", [this](const dvrCommand& c) { return dome(c); });
    console.setHandler("Start", [this](const dvrCommand&) { return start(); });
    console.setHandler("Stop", [this](const dvrCommand&) { return stop(); });
    console.setHandler("Refresh", [this](const dvrCommand&) { return refresh(); });
    console.addCommand("Status", 0, [this](const dvrCommand&) { return status(); });
    users_->registerCommands(console);
    // Setting lines for boards and cameras go to the object they name.
    dvrSettingLines::setScopeHandler("board", [this](const dvrCommand& c) {
        // Argument 1 names the board; when no board matches, the line fails with 0.
        dvrBoard* board = boards_->findBoard(c.argument(1));
        return board ? board->applySet(c) : 0;
    });
    dvrSettingLines::setScopeHandler("camera", [this](const dvrCommand& c) {
        dvrCamera* camera = cameras_->findCamera(c.argument(1));
        return camera ? camera->applySet(c) : 0;
    });
    // These lookups give setting lines the current set of a named board or camera, or null when
    // none matches.
    dvrSettingLines::setScopeSettings("board", [this](std::string_view name) -> dvrSettingSet* {
        dvrBoard* board = boards_->findBoard(name);
        return board ? board->getSettings() : nullptr;
    });
    dvrSettingLines::setScopeSettings("camera", [this](std::string_view name) -> dvrSettingSet* {
        dvrCamera* camera = cameras_->findCamera(name);
        return camera ? camera->getSettings() : nullptr;
    });
    // shutDown clears the scopes only when this flag shows they were installed.
    scopesRegistered_ = true;
}

int dvrCore::addCard(const dvrCommand& command) {
    if (!nameFits(command.argument(1)))
        return 0;
    // Argument 0 goes to the container as the type and argument 1 as the name; the container's
    // result is returned unchanged.
    return boards_->addBoard(command.argument(0), command.argument(1));
}

int dvrCore::delCard(const dvrCommand& command) {
    // Capture is stopped around the deletion and started again only if it was running before.
    bool wasCapturing = capturing_;
    if (wasCapturing)
        stop();
    // Only the board with exactly that name goes, and its cameras with it; a name that merely
    // contains the text deletes nothing (its cameras would otherwise go without the board).
    bool deleted = false;
    if (dvrBoard* board = boards_->findBoardExactly(command.argument(0))) {
        for (dvrCamera* camera : cameras_->camerasOf(board))
            cameras_->deleteCamera(camera);
        deleted = boards_->deleteBoard(command.argument(0));
    }
    if (wasCapturing)
        restart();
    return deleted ? 1 : 0;
}

int dvrCore::delCards(const dvrCommand&) {
    // Capture stops before anything it uses goes away.
    if (capturing_)
        stop();
    cameras_->deleteAll();
    // Marked off even if stop did not succeed, since no camera remains to capture.
    capturing_ = false;
    if (boards_->deleteAll()) {
        logMessage("%s", dvrTranslation::translate("All boards deleted.\n").c_str());
        return 1;
    }
    logMessage("%s", dvrTranslation::translate("Board delete failed!\n").c_str());
    return 0;
}

// The arguments are board, input and camera name. For AddCamera boardA 2 door, boardA gives the
// camera type for input 2, and the new camera is then looked up again by name. If capture is
// running and the board is local, the camera is initialised and started at once.
int dvrCore::addCamera(const dvrCommand& command) {
    int input = dvrText::toInt(command.argument(1));
    const std::string& name = command.argument(2);
    if (!nameFits(name))
        return 0;
    dvrBoard* board = boards_->findBoard(command.argument(0));
    if (!board)
        return 0;
    if (!cameras_->addCamera(board->getCameraType(input), input, name, board))
        return 0;
    dvrCamera* camera = cameras_->findCamera(name);
    if (!camera)
        return 0;
    if (capturing_ && !board->isRemote()) {
        camera->init();
        camera->start();
    }
    return 1;
}

int dvrCore::delCamera(const dvrCommand& command) { return cameras_->deleteCamera(command.argument(0)) ? 1 : 0; }

int dvrCore::delCameras(const dvrCommand&) { return cameras_->deleteAll() ? 1 : 0; }

// The whole command is passed on, so the camera reads its own arguments.
int dvrCore::dome(const dvrCommand& command) {
    dvrCamera* camera = cameras_->findCamera(command.argument(0));
    if (!camera)
        return 0;
    return camera->domeCommand(command) ? 1 : 0;
}

int dvrCore::start() {
    // Cameras are initialised before the boards open. If a board fails, capturing_ stays false and
    // no camera starts. Once the boards start, capture counts as running even when a camera then
    // fails to start and 0 is returned.
    cameras_->initAll();
    if (!boards_->openAndStartAll())
        return 0;
    capturing_ = true;
    return cameras_->startAll() ? 1 : 0;
}

int dvrCore::stop() {
    // Cameras stop before boards; if they fail, capture stays marked on and the boards keep
    // running.
    if (!cameras_->stopAll())
        return 0;
    capturing_ = false;
    return boards_->stopAll() ? 1 : 0;
}

void dvrCore::restart() { start(); }

int dvrCore::refresh() {
    // Order of work: board updates, the tooltip switch, pending camera restarts, rules, status,
    // then the console queue.
    boards_->updateAll();

    if (dvrSettingSet* global = dvrGlobalSettings::instance()) {
        int tooltips = global->getInt("tooltips_enabled");
        // Only a change calls the switch. The remembered value starts at 0, so a first reading of
        // 1 turns tooltips on and a first 0 does nothing.
        if (tooltips != rememberedTooltips_) {
            if (tooltipSwitch_)
                tooltipSwitch_(tooltips == 1);
            rememberedTooltips_ = tooltips;
        }
    }

    for (dvrCamera* camera : cameras_->cameras()) {
        dvrSettingSet* settings = camera->getSettings();
        // restartnow is a one-shot flag. It is reset after handling whether or not capture ran, so
        // it never fires twice.
        if (settings->getInt("restartnow") != 1)
            continue;
        // Outside capture there is nothing to restart; "start" initialises every camera anyway.
        if (capturing_) {
            camera->stop();
            camera->init();
            camera->start();
        }
        settings->setInt("restartnow", 0);
    }

    if (rules_)
        ruleStates_.update(*rules_);

    // After a publication at time t, refreshes at t+200 and t+400 ms skip publishing and one at
    // t+600 ms publishes.
    if (std::chrono::steady_clock::now() - lastStatus_ >= statusInterval)
        publishStatus();

    if (dvrConsole* console = dvrConsole::instance())
        console->drainQueue();
    return 1;
}

void dvrCore::publishStatus() {
    // The time is stored before gathering, so the interval is counted from the start of each
    // publication.
    lastStatus_ = std::chrono::steady_clock::now();
    statusPublication_.publish(dvrStatusGatherer::gather(*this));
}

int dvrCore::status() {
    // Gathers afresh instead of reading the last publication, so the answer is current even
    // between intervals.
    dvrRecorderStatus gathered = dvrStatusGatherer::gather(*this);
    dvrConsole::answer(dvrStatusTable::write(gathered));
    return 1;
}

bool dvrCore::hasRight(std::string_view key) const { return users_->hasRight(key); }

bool dvrCore::checkRight(dvrLoginPrompt& prompt, std::string_view key) { return dvrLoginChecker::checkRight(*users_, prompt, key); }

bool dvrCore::accessGroupAllows(std::string_view cameraName) const { return users_->accessGroupAllows(cameraName); }

dvrBoard* dvrCore::findBoard(std::string_view name) const { return boards_->findBoard(name); }

dvrCamera* dvrCore::findCamera(std::string_view name) const { return cameras_->findCamera(name); }

dvrCamera* dvrCore::findCameraAt(int boardId, int input) const { return cameras_->findCameraAt(boardId, input); }

// An empty type counts every board. Otherwise case is ignored, so "abc" also counts boards of type
// "ABC".
int dvrCore::countBoards(std::string_view typeName) const {
    int count = 0;
    for (dvrBoard* board : boards_->boards())
        if (typeName.empty() || dvrText::equalsIgnoringCase(board->getTypeName(), typeName))
            ++count;
    return count;
}

void dvrCore::shutDown() {
    // Boards are stopped only when the cameras stopped first.
    if (capturing_ && cameras_->stopAll()) {
        capturing_ = false;
        boards_->stopAll();
    }
    // Unique boards are deleted by name before the general deletion of cameras and boards.
    for (dvrBoard* board : boards_->boards())
        if (board->isUnique())
            boards_->deleteBoard(board->getName());
    cameras_->deleteAll();
    boards_->deleteAll();
    // If no console exists, unbinding is skipped.
    if (dvrConsole* console = dvrConsole::instance()) {
        users_->unregisterCommands(*console);
        console->setHandler("Status", nullptr);
    }
    // The flag makes the scope clearing happen once, even across repeated shut-downs.
    if (scopesRegistered_) {
        dvrSettingLines::setScopeHandler("board", nullptr);
        dvrSettingLines::setScopeHandler("camera", nullptr);
        dvrSettingLines::setScopeSettings("board", nullptr);
        dvrSettingLines::setScopeSettings("camera", nullptr);
        scopesRegistered_ = false;
    }
    users_->removeAllUsers();
}
