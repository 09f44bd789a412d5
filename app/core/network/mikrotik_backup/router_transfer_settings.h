#pragma once
// Ports and time limits of the file transfers to and from a router's flash. The ports are fixed
// whatever port the router connection names; tests point them at loopback peers.

#include <chrono>

namespace kiv {

struct RouterTransferSettings {
    int sftpPort = 22;
    int ftpPort = 21;
    std::chrono::milliseconds connectTimeout{12'000};   // TCP connect, SFTP and FTP (control and data)
    std::chrono::milliseconds sftpLoginTimeout{12'000};  // key exchange and login
    std::chrono::milliseconds transferTimeout{120'000};  // an SFTP read or write; FTP data silence; an FTP upload
    std::chrono::milliseconds ftpReplyTimeout{15'000};   // each next chunk of an FTP reply
};

}  // namespace kiv
