/*
 * Fills the containers' static kind tables with one factory per board kind and, for six of those
 * kinds, one per camera type. Factories run only later, when a board or camera is added. Several
 * of them keep references to the core's camera container, status publication and user list, so
 * those must outlive every board made from them. The board container passed in is not used;
 * registration goes through the static tables.
 */
#include "engine/dvrDeviceKinds.h"

#include "cameras/dvrCameraContainer.h"
#include "cameras/network/dvrCamera_network.h"
#include "cameras/rtsp/dvrCamera_rtsp.h"
#include "cameras/sony/dvrCamera_sonyIP.h"
#include "cameras/vivotek/dvrCamera_mpeg4_vivotek.h"
#include "cameras/xecap/dvrCamera_xecap.h"
#include "devices/dvrBoardContainer.h"
#include "devices/network/dvrBoard_http.h"
#include "devices/rtsp/dvrBoard_rtsp.h"
#include "devices/sony/dvrBoard_sonyIP.h"
#include "devices/usbdio/dvrBoard_usbdio.h"
#include "devices/vivotek/dvrBoard_mpeg4_vivotek.h"
#include "devices/xecap/dvrBoard_xecap.h"
#include "net/http/dvrBoard_httpServer.h"
#include "net/remote/dvrBoard_client.h"
#include "net/remote/dvrBoard_server.h"
#include "net/remote/dvrCamera_client.h"
#include "net/status/dvrStatusPublication.h"

void dvrDeviceKinds::registerAll(dvrBoardContainer& boards, dvrCameraContainer& cameras,
                                 const dvrStatusPublication& status, dvrUserList& users) {
    // One line per kind; a kind that is not registered is refused with the container's message.
    (void)boards;
    dvrBoardContainer::registerKind("xecap", [] { return std::make_unique<dvrBoard_xecap>(); });
    dvrCameraContainer::registerKind(dvrCamera_xecap::cameraType,
                                     [](dvrBoard* board) { return std::make_unique<dvrCamera_xecap>(board); });
    // The snapshot server numbers the core's cameras in their list order.
    dvrBoardContainer::registerKind("httpserver", [&cameras, &status] {
        auto server = std::make_unique<dvrBoard_httpServer>([&cameras] { return cameras.cameras(); });
        server->setStatusSource([&status] { return status.latest(); });
        return server;
    });
    // Server boards also receive the user list by reference.
    dvrBoardContainer::registerKind("server", [&cameras, &users] {
        return std::make_unique<dvrBoard_server>([&cameras] { return cameras.cameras(); }, users);
    });
    // Client boards receive the camera container itself, while the servers get a function that
    // returns its camera list.
    dvrBoardContainer::registerKind("client", [&cameras] { return std::make_unique<dvrBoard_client>(cameras); });
    dvrCameraContainer::registerKind(dvrCamera_client::cameraType,
                                     [](dvrBoard* board) { return std::make_unique<dvrCamera_client>(board); });
    dvrBoardContainer::registerKind("usbdio", [] { return std::make_unique<dvrBoard_usbdio>(); });
    dvrBoardContainer::registerKind("Network", [] { return std::make_unique<dvrBoard_http>(); });
    dvrCameraContainer::registerKind(dvrCamera_network::cameraType,
                                     [](dvrBoard* board) { return std::make_unique<dvrCamera_network>(board); });
    dvrBoardContainer::registerKind("vivotek", [] { return std::make_unique<dvrBoard_mpeg4_vivotek>(); });
    dvrCameraContainer::registerKind(dvrCamera_mpeg4_vivotek::cameraType, [](dvrBoard* board) {
        return std::make_unique<dvrCamera_mpeg4_vivotek>(board);
    });
    dvrBoardContainer::registerKind("sony", [] { return std::make_unique<dvrBoard_sonyIP>(); });
    dvrCameraContainer::registerKind(dvrCamera_sonyIP::cameraType,
                                     [](dvrBoard* board) { return std::make_unique<dvrCamera_sonyIP>(board); });
    dvrBoardContainer::registerKind("rtsp", [] { return std::make_unique<dvrBoard_rtsp>(); });
    dvrCameraContainer::registerKind(dvrCamera_rtsp::cameraType,
                                     [](dvrBoard* board) { return std::make_unique<dvrCamera_rtsp>(board); });
}
