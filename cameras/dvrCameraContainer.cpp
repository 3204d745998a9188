/*
 * Builds cameras from a process-wide table of factories keyed by camera type number, keeps them in
 * insertion order and drives them as a group. registerKind and unregisterKind change the table
 * under kindLock, and addCamera reads it under the same lock. addCamera checks the name, builds
 * the camera and attaches it to its input, and keeps it only when the attach succeeds. initAll,
 * startAll and stopAll walk the list in order and stop at the first camera that fails. Every
 * delete takes a camera out of the list, stops it, and then lets it be destroyed.
 */
#include "cameras/dvrCameraContainer.h"

#include <map>
#include <mutex>
#include <string>

#include "core/language/dvrTranslatedMessage.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "devices/dvrBoard.h"

namespace {
std::mutex kindLock;
// A function-local static is constructed on its first call, so a kind registered during static
// initialisation of another file still finds the table built.
std::map<int, dvrCameraContainer::Factory>& kinds() {
    static std::map<int, dvrCameraContainer::Factory> table;
    return table;
}
} // namespace

void dvrCameraContainer::registerKind(int cameraType, Factory factory) {
    std::lock_guard<std::mutex> guard(kindLock);
    kinds()[cameraType] = std::move(factory);
}

void dvrCameraContainer::unregisterKind(int cameraType) {
    std::lock_guard<std::mutex> guard(kindLock);
    kinds().erase(cameraType);
}

dvrCameraContainer::~dvrCameraContainer() {
    deleteAll();
}

int dvrCameraContainer::addCamera(int cameraType, int input, std::string_view name, dvrBoard* board) {
    // A camera is found, saved and deleted by its name, so it needs one that fits a setting line.
    if (name.empty() || name.size() > maximumNameLength ||
        name.find_first_of(" \t\r\n") != std::string_view::npos) {
        logMessage("[CAMERA] Camera name `%s' cannot be used.\n",
                   dvrText::singleLine(dvrText::cut(name, 64)).c_str());
        return 0;
    }
    // The factory is copied under the lock and called after the lock is released, so a factory
    // that itself registers or unregisters kinds does not wait on this non-recursive mutex.
    Factory factory;
    {
        std::lock_guard<std::mutex> guard(kindLock);
        auto kind = kinds().find(cameraType);
        if (kind != kinds().end())
            factory = kind->second;
    }
    // A factory that returns null is reported like an unknown camera type.
    std::unique_ptr<dvrCamera> camera = factory ? factory(board) : nullptr;
    if (!camera) {
        logMessage("%s", dvrTranslatedMessage::compose(
                             "[CAMERA] Unhandled camera type %d in dvrCameraContainer::addCamera!", "%d",
                             {std::to_string(cameraType)})
                             .c_str());
        return 0;
    }
    if (!camera->attach(input)) {
        // It never had a name or a window: destroying it must not close another camera's.
        camera->getSettings()->setInt("noclosewindow", 1);
        return 0;
    }
    // The name is given only after the attach succeeded, so a failed camera is destroyed without
    // one.
    camera->setName(name);
    cameras_.push_back(std::move(camera));
    return 1;
}

// Cameras after the first one that fails are not initialised; the failing camera's name is logged
// on a single line.
bool dvrCameraContainer::initAll() {
    for (const auto& camera : cameras_) {
        if (!camera->init()) {
            logMessage("%s", dvrTranslatedMessage::compose("Camera %s init failed!", "%s",
                                                           {dvrText::singleLine(camera->getName())})
                                 .c_str());
            return false;
        }
    }
    return true;
}

// start returns an int, and 0 counts as failure; the remaining cameras are left unstarted.
bool dvrCameraContainer::startAll() {
    for (const auto& camera : cameras_)
        if (!camera->start())
            return false;
    return true;
}

// Like startAll: a stop that returns 0 ends the walk and leaves later cameras running.
bool dvrCameraContainer::stopAll() {
    for (const auto& camera : cameras_)
        if (!camera->stop())
            return false;
    return true;
}

std::vector<dvrCamera*> dvrCameraContainer::cameras() const {
    std::vector<dvrCamera*> list;
    for (const auto& camera : cameras_)
        list.push_back(camera.get());
    return list;
}

std::vector<dvrCamera*> dvrCameraContainer::camerasOf(const dvrBoard* board) const {
    std::vector<dvrCamera*> list;
    for (const auto& camera : cameras_)
        if (camera->getBoard() == board)
            list.push_back(camera.get());
    return list;
}

// The first pass is case-insensitive, but the substring pass is case-sensitive. For "Gate" and
// "Gate2", "gate" finds Gate, and "ate2" finds Gate2 only through the second pass. An empty name
// matches the first camera, since every name contains it.
dvrCamera* dvrCameraContainer::findCamera(std::string_view name) const {
    for (const auto& camera : cameras_)
        if (dvrText::equalsIgnoringCase(camera->getName(), name))
            return camera.get();
    // Part of a name still finds a camera, but only when no camera has exactly that name.
    for (const auto& camera : cameras_)
        if (camera->getName().find(name) != std::string::npos)
            return camera.get();
    return nullptr;
}

dvrCamera* dvrCameraContainer::findCameraAt(int boardId, int input) const {
    for (const auto& camera : cameras_) {
        // The live board is asked for its ID, not the ID stored at construction, so a camera whose
        // board went away matches -1.
        int id = camera->getBoard() ? camera->getBoard()->getId() : -1;
        if (id == boardId && camera->getInput() == input)
            return camera.get();
    }
    return nullptr;
}

bool dvrCameraContainer::deleteCamera(std::string_view name) {
    for (auto camera = cameras_.begin(); camera != cameras_.end(); ++camera) {
        if (dvrText::equalsIgnoringCase((*camera)->getName(), name)) {
            // Taken out of the list before it is destroyed, so nothing finds a dying camera.
            std::unique_ptr<dvrCamera> dying = std::move(*camera);
            cameras_.erase(camera);
            // The camera is destroyed when dying leaves scope, after stop has ended its capture.
            dying->stop();
            return true;
        }
    }
    return false;
}

// Matches by address, so two cameras with equal names are told apart.
bool dvrCameraContainer::deleteCamera(const dvrCamera* target) {
    for (auto camera = cameras_.begin(); camera != cameras_.end(); ++camera) {
        if (camera->get() == target) {
            std::unique_ptr<dvrCamera> dying = std::move(*camera);
            cameras_.erase(camera);
            dying->stop();
            return true;
        }
    }
    return false;
}

// Cameras go from the back, in reverse of the order they were added; the result says whether there
// was any camera to delete.
bool dvrCameraContainer::deleteAll() {
    bool deleted = !cameras_.empty();
    while (!cameras_.empty()) {
        std::unique_ptr<dvrCamera> dying = std::move(cameras_.back());
        cameras_.pop_back();
        // The capture thread ends while the whole camera still exists.
        dying->stop();
    }
    return deleted;
}
