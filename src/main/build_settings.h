// The settings of the build: the program's version, the update feed's address, the key its packages
// are signed with and, in test builds, the certificates the feed is trusted by (CMake cache:
// QUARVEL_APP_VERSION, QUARVEL_UPDATE_ENDPOINT, QUARVEL_UPDATER_PUBKEY, QUARVEL_UPDATE_CA_FILE).
//
// Defined in build_settings.cc alone, which is not part of quarvel_main: each program that needs
// them compiles it itself (quarvel_build_settings), so a build with other settings compiles that one
// file again and links, and reuses every library as it is (the update tests' builds do).
#pragma once

namespace quarvel {

// The version, a semantic version (the project's in CMakeLists.txt unless a test builds another).
const char* build_version();
// The update feed's release manifest (https), or "" when the build has no feed.
const char* build_update_endpoint();
// The minisign public key as base64 text of its key file, or "".
const char* build_updater_pubkey();
// A file of certificates to trust for the feed instead of the system's, or "" (test builds only).
const char* build_update_ca_file();

}  // namespace quarvel
