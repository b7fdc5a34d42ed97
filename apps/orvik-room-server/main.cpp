// orvik-room-server: the lobby and rooms of the multiplayer demo, on one UDP port.
//
//   orvik-room-server --port 5056 --max-rooms 100 --max-players 800 --log server.log
//   orvik-room-server --port 5057 --directory redis://127.0.0.1:6379   # share a lobby
#include "server/RoomServer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Set by OnSignal and handed to Run. A signal handler may do very little, so it only stores this
// flag and leaves the shutdown to ordinary code.
std::atomic<bool> g_stop{false};
void OnSignal(int) {
    g_stop = true;
}

void Usage() {
    std::puts("usage: orvik-room-server [options]\n"
              "  --port N            UDP port (default 5056; 0 picks a free one, printed at start)\n"
              "  --max-rooms N       rooms at once (default 1000)\n"
              "  --max-players N     connected clients at once (default 4000)\n"
              "  --log FILE          also append log lines to FILE\n"
              "  --region NAME       region name reported to clients (default local)\n"
              "  --bind ADDRESS      listen on this address only (default: every interface)\n"
              "  --public-address A  address other servers send clients to for this one's rooms (default "
              "127.0.0.1)\n"
              "  --directory URL     share the lobby with other servers: redis://HOST:PORT\n"
              "  --content DIR       content root whose \"Photon Vehicles\" templates may be instantiated\n"
              "                      (default $ORVIK_ASSETS, else the source tree's assets)\n"
              "  --timeout-ms N      drop a silent client after N ms (default 5000)\n"
              "  --rate N            messages per second per client before dropping (default 400)");
}

// `out` is written only on success. The test of *end refuses trailing text, so "50x" fails, and a
// number too large for long comes back clamped and fails the ranges used in main.
bool IntArg(const char* text, int lo, int hi, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}
} // namespace

int main(int argc, char** argv) {
    orvik::server::ServerOptions o;
    std::string content;
    // The content root is settled in three steps: this variable, then the source tree if the
    // variable is unset or empty, and last --content, which overrides both because it is read
    // later.
    if (const char* env = std::getenv("ORVIK_ASSETS")) content = env;
#ifdef ORVIK_SOURCE_DIR
    if (content.empty()) content = std::string(ORVIK_SOURCE_DIR) + "/assets";
#endif
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps `i` past the value so that the loop does not take it for an option. A missing
        // value ends the program here, so callers need no check.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "Orvik: room server: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        // Also exits on bad input, so what it returns is within lo..hi. For --port that makes the
        // cast to uint16_t lossless.
        auto number = [&](int lo, int hi) {
            const char* v = value();
            int n = 0;
            if (!IntArg(v, lo, hi, n)) {
                std::fprintf(stderr, "Orvik: room server: %s expects a whole number %d..%d, got \"%s\"\n",
                             a.c_str(), lo, hi, v);
                std::exit(2);
            }
            return n;
        };
        // --rate sets two fields from one number: 300 gives a rateLimit of 300 and a rateBurst of
        // 600.
        if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (a == "--port")
            o.port = static_cast<uint16_t>(number(0, 65535));
        else if (a == "--max-rooms")
            o.maxRooms = number(1, 1000000);
        else if (a == "--max-players")
            o.maxPlayers = number(1, 4095);
        else if (a == "--log")
            o.logPath = value();
        else if (a == "--region")
            o.region = value();
        else if (a == "--bind")
            o.bindAddress = value();
        else if (a == "--public-address")
            o.publicAddress = value();
        else if (a == "--directory")
            o.directoryUrl = value();
        else if (a == "--content")
            content = value();
        else if (a == "--timeout-ms")
            o.timeoutMs = number(100, 600000);
        else if (a == "--rate")
            o.rateLimit = o.rateBurst = number(1, 1000000), o.rateBurst *= 2;
        else {
            // Mistakes on the command line exit with 2, a server that cannot start exits with 1.
            std::fprintf(stderr, "Orvik: room server: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    // Has to follow the loop, when --content is final, and precede the constructor, which receives
    // the finished options.
    o.templates = orvik::server::RoomServer::FindTemplates(content);
    orvik::server::RoomServer server(o);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "Orvik: room server: %s\n", error.c_str());
        return 1;
    }
    // Installed only after a successful start; until then Ctrl-C ends the process in the default
    // way.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    server.Run(g_stop);
    return 0;
}
