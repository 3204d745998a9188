/*
 * Turns a camera's dome settings into a driver: the type picks the Pelco-P, Pelco-D or plain dome
 * class, and the shape of domecom picks which attach call binds it to a port and address.
 */
#include "ptz/dvrDomeFactory.h"

#include "core/text/dvrText.h"
#include "devices/dvrPortTable.h"
#include "ptz/dvrDome.h"
#include "ptz/dvrDome_PelcoD.h"
#include "ptz/dvrDome_PelcoP.h"

// Any type other than the three listed, none included, yields a plain dvrDome with no port
// attached.
std::unique_ptr<dvrDome> dvrDomeFactory::build(int type, std::string_view domecom, int address) {
    std::unique_ptr<dvrDome> dome;
    if (type == pelcoP)
        dome = std::make_unique<dvrDome_PelcoP>();
    else if (type == pelcoD)
        dome = std::make_unique<dvrDome_PelcoD>();
    else if (type == network)
        return nullptr;
    else
        return std::make_unique<dvrDome>();

    // Without a port table, a name not starting with '/' is read as COMn, and "COM" alone gives
    // port 0.
    dvrPortTable* table = dvrPortTable::instance();
    if (!domecom.empty() && domecom.front() == '/')
        dome->attachDevicePort(domecom, address);
    else if (table && table->hasBoard(domecom))
        dome->attachBoardPort(domecom, address);
    else
        // The port number follows the first three characters ("COM3").
        dome->attachComPort(domecom.size() > 3 ? dvrText::toInt(domecom.substr(3)) : 0, address);
    return dome;
}
