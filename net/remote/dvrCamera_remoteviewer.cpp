/*
 * Builds a playback camera named by the client board's id and the proxy's input, then copies the
 * proxy's display name and its "name" setting.
 */
#include "net/remote/dvrCamera_remoteviewer.h"

#include "core/settings/dvrSettingSet.h"
#include "net/remote/dvrBoard_client.h"

dvrCamera_remoteviewer::dvrCamera_remoteviewer(dvrBoard_client& board, const dvrCamera& proxy)
    : dvrCamera_viewer({board.getId(), proxy.getInput()}, &board) {
    setName(proxy.getName());
    getSettings()->setText("name", proxy.getSettings()->getText("name"));
}
