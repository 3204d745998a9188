/*
 * Holds a host and port; longer hosts are cut to maximumHostLength.
 */
#include "net/transport/dvrNetAddress.h"

dvrNetAddress::dvrNetAddress(std::string_view host, int port) : port_(port) { setHost(host); }

void dvrNetAddress::setHost(std::string_view host) { host_.assign(host.substr(0, maximumHostLength)); }
