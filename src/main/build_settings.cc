/*
 * Turns the build's macros into functions, so callers link against symbols and never see the macro
 * values. Only the version is mandatory; the other settings fall back to an empty string.
 */
#include "main/build_settings.h"

#ifndef QUARVEL_VERSION
#error "QUARVEL_VERSION is set by the build"
#endif
#ifndef QUARVEL_UPDATE_ENDPOINT
#define QUARVEL_UPDATE_ENDPOINT ""
#endif
#ifndef QUARVEL_UPDATER_PUBKEY
#define QUARVEL_UPDATER_PUBKEY ""
#endif
#ifndef QUARVEL_UPDATE_CA_FILE
#define QUARVEL_UPDATE_CA_FILE ""
#endif

namespace quarvel {

const char* build_version() { return QUARVEL_VERSION; }
const char* build_update_endpoint() { return QUARVEL_UPDATE_ENDPOINT; }
const char* build_updater_pubkey() { return QUARVEL_UPDATER_PUBKEY; }
const char* build_update_ca_file() { return QUARVEL_UPDATE_CA_FILE; }

}  // namespace quarvel
