// The catalogue's file and coding rows run through the real shell and editor tools in a
// temporary sandbox, as the live check runs them (the rows that reach the network excepted).

#include "OndrixCore/Foundation/OrderedJSON.h"
#include "OndrixSystem/Apps/OpenAppTool.h"
#include "OndrixSystem/Editor/TextEditorTool.h"
#include "OndrixSystem/Process/ChildProcess.h"
#include "OndrixSystem/Process/ProcessRunner.h"
#include "OndrixSystem/Scripts/AppleScriptTool.h"
#include "OndrixSystem/Scripts/ShortcutsTool.h"
#include "OndrixSystem/Shell/BashTool.h"
#include "OndrixSystem/TaskCatalog/TaskCatalog.h"
#include "OndrixSystem/TaskCatalog/TaskVerifier.h"
#include "tests/support/NoComputer.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace ondrix;
using namespace ondrix::test;

namespace {

// The real tools as the application registers them, the shell and the editor working in
// `folder`.
struct RealTools
{
    TempDir backups;
    std::shared_ptr<BashSession> shell;
    std::shared_ptr<ToolRegistry> registry = std::make_shared<ToolRegistry>();
    std::unique_ptr<TaskVerifier> verifier;

    explicit RealTools(const std::filesystem::path &folder)
        : shell(std::make_shared<BashSession>(folder, 120))
    {
        registry->registerTools({
            std::make_shared<BashTool>(shell),
            std::make_shared<TextEditorTool>(FileAccessPolicy(folder, {}, backups.path() / "data"),
                                             backups.path() / "backups"),
            std::make_shared<AppleScriptTool>(),
            std::make_shared<OpenAppTool>(nullptr),
            std::make_shared<ShortcutsTool>(),
        });
        verifier = std::make_unique<TaskVerifier>(registry, std::make_shared<NoComputer>(), folder);
    }
};

bool succeeds(const std::string &shellCode)
{
    return runProcess("/bin/sh", {"-c", "PATH=\"$PATH:/usr/sbin:/sbin\"; " + shellCode}, 30,
                      std::nullopt)
               .status == 0;
}

// Where `program` is found on the PATH; empty when it is not.
std::string programPath(const std::string &program)
{
    const ProcessResult run =
        runProcess("/bin/sh", {"-c", "command -v " + program}, 30, std::nullopt);
    if (run.status != 0)
        return {};
    std::string path = run.output;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    return path;
}

// A home folder whose start-up file puts first on the PATH a python3 that starts its web server
// 2.5 s late and a node that starts server.js 2.5 s late; each is the real program otherwise.
struct SlowServers
{
    explicit SlowServers(const std::filesystem::path &home)
    {
        const std::filesystem::path bin = home / "slow-bin";
        const auto wrap = [&bin](const std::string &program, const std::string &slowWhen) {
            const std::string real = programPath(program);
            if (real.empty())
                return; // the rows of a missing program fail either way
            writeFile(bin / program, "#!/bin/sh\ncase \"$*\" in " + slowWhen +
                                         ") sleep 2.5 ;; esac\nexec '" + real + "' \"$@\"\n");
            std::filesystem::permissions(bin / program, std::filesystem::perms::owner_all);
        };
        wrap("python3", "*http.server*");
        wrap("node", "server.js");
        // Read by the login shell the shell tool asks for the PATH (zsh).
        writeFile(home / ".zprofile", "PATH=\"" + bin.string() + ":$PATH\"\n");
    }
};

bool listening(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// The inodes of the sockets that listen on `port` (on any address), from the kernel's tables.
std::set<std::string> listeningSockets(uint16_t port)
{
    std::set<std::string> inodes;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            const auto colon = local.rfind(':');
            // 0A is LISTEN.
            if (state == "0A" && colon != std::string::npos &&
                std::stoul(local.substr(colon + 1), nullptr, 16) == port)
                inodes.insert(inode);
        }
    }
    return inodes;
}

// What holds `port`: "process 1234 (fake-model-server 8765)" for each process with a listening
// socket on it; nullopt while the port is free.
std::optional<std::string> portHolder(uint16_t port)
{
    const std::set<std::string> inodes = listeningSockets(port);
    if (inodes.empty() && !listening(port))
        return std::nullopt;
    std::string holders;
    std::error_code error;
    for (const auto &process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        bool holds = false;
        std::error_code unreadable;
        for (const auto &fd :
             std::filesystem::directory_iterator(process.path() / "fd", unreadable)) {
            std::error_code gone;
            const std::string target = std::filesystem::read_symlink(fd.path(), gone).string();
            for (const std::string &inode : inodes)
                holds = holds || target == "socket:[" + inode + "]";
        }
        if (!holds)
            continue;
        std::ifstream cmdline(process.path() / "cmdline");
        std::string command((std::istreambuf_iterator<char>(cmdline)),
                            std::istreambuf_iterator<char>());
        std::replace(command.begin(), command.end(), '\0', ' ');
        while (!command.empty() && command.back() == ' ')
            command.pop_back();
        holders += (holders.empty() ? "" : ", ") + ("process " + pid + " (" + command + ")");
    }
    return holders.empty() ? "a process this user cannot see" : holders;
}

} // namespace

TEST(TaskCatalogSandbox, AQuoteInTheSandboxStaysInsideTheQuoting)
{
    TempDir outside;
    const std::filesystem::path sandbox = outside.path() / "it's here";
    std::filesystem::create_directory(sandbox);
    RealTools tools(outside.path());

    std::vector<CatalogTask> rows;
    for (CatalogTask &row : TaskCatalog::all(sandbox.string())) {
        if (row.id == "mkdir" || row.id == "create-file" || row.id == "rename")
            rows.push_back(std::move(row));
    }
    for (const TaskResult &result : tools.verifier->run(rows, false, {}))
        EXPECT_EQ(result.status, "pass") << result.id << ": " << result.detail;

    EXPECT_TRUE(std::filesystem::is_directory(sandbox / "Invoices"));
    EXPECT_THAT(test::entryNames(sandbox), testing::ElementsAre("Invoices", "todo.txt"));
    EXPECT_THAT(test::entryNames(outside.path()), testing::ElementsAre("it's here"));
}

TEST(TaskCatalogSandbox, FileAndCodingRowsPassWithTheRealTools)
{
    // The coding rows serve on these ports, and would reach whatever else listens there.
    for (const uint16_t port : {uint16_t{8765}, uint16_t{8766}}) {
        if (const auto holder = portHolder(port))
            FAIL() << "port " << port << " is taken by " << *holder
                   << ": the catalogue's coding rows serve on it. Stop that program and run "
                      "again.";
    }

    TempDir outside;
    const std::filesystem::path sandbox = outside.path() / "Ondrix's sandbox";
    std::filesystem::create_directory(sandbox);

    // The two servers the coding rows start answer only after the rows' first wait, as on a busy
    // computer: the user's start-up file (which the shell tool's login probe reads) puts
    // programs first on the PATH that hold the servers back 2.5 s.
    const SlowServers slow(outside.path() / "home");
    const ScopedEnv home("HOME", (outside.path() / "home").c_str());
    RealTools tools(sandbox);

    // A program of the user's whose command line reads like the API server's: the rows must stop
    // only the servers they started.
    SpawnRequest decoyProgram;
    decoyProgram.path = "/bin/sh";
    decoyProgram.arguments = {"-c", "sleep 300; :", "node server.js"};
    decoyProgram.discardOutput = true;
    decoyProgram.discardErrors = true;
    ChildProcess decoy = ChildProcess::spawn(decoyProgram);

    // Rows whose program may be missing here: they pass where it is installed, and fail (as a
    // missing program makes a row fail) where it is not.
    const std::map<std::string, bool> installed = {
        {"convert-doc", succeeds("command -v pandoc")},
        {"make-pdf", succeeds("command -v cupsfilter")},
        {"image-create", succeeds("convert -version 2>/dev/null | grep -q ImageMagick")},
        {"image-resize", succeeds("convert -version 2>/dev/null | grep -q ImageMagick")},
        {"image-convert", succeeds("convert -version 2>/dev/null | grep -q ImageMagick")},
        {"spotlight", succeeds("find /usr/share/applications ~/.local/share/applications -iname "
                               "'*calculator*' 2>/dev/null | grep -q . || locate -i -l 1 -b "
                               "calculator >/dev/null 2>&1")},
        {"swift-package", succeeds("command -v swift")},
    };
    // The trash row removes the document the conversion made; without it, the removal's own
    // complaint names the file, and the row fails.
    const bool converted = installed.at("convert-doc");
    const std::set<std::string> network = {"npm-install", "vite-scaffold", "vite-build"};

    std::vector<CatalogTask> rows;
    for (CatalogTask &row : TaskCatalog::all(sandbox.string())) {
        if ((row.category == "Files" || row.category == "Coding") && !network.contains(row.id))
            rows.push_back(std::move(row));
    }
    ASSERT_EQ(rows.size(), 21u + 16u);

    const std::vector<TaskResult> results = tools.verifier->run(rows, false, {});
    ASSERT_EQ(results.size(), rows.size());

    std::vector<OrderedJSONObject> report;
    for (const TaskResult &result : results)
        report.push_back(toOrderedJSON(result));
    const std::filesystem::path output = ONDRIX_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(output);
    std::ofstream(output / "task-catalog-sandbox.json") << orderedJSONString(report) << "\n";

    for (const TaskResult &result : results) {
        SCOPED_TRACE(result.id + ": " + result.detail);
        if (result.id == "reveal-finder") {
            EXPECT_EQ(result.status, "skipped");
            EXPECT_EQ(result.detail, TaskVerifier::kVisibleSkip);
        } else if (result.id == "trash") {
            EXPECT_EQ(result.status, converted ? "pass" : "fail");
        } else if (const auto it = installed.find(result.id); it != installed.end()) {
            EXPECT_EQ(result.status, it->second ? "pass" : "fail");
        } else {
            EXPECT_EQ(result.status, "pass");
        }
    }

    // The chains left their work in the sandbox, and the converted file went away again.
    EXPECT_TRUE(std::filesystem::exists(sandbox / "unzipped/Invoices/todo.txt"));
    EXPECT_TRUE(std::filesystem::exists(sandbox / "landing-page/.git"));
    EXPECT_FALSE(std::filesystem::exists(sandbox / "todo.docx"));
    // npm kept its cache and debug logs in the sandbox, none in the home folder.
    EXPECT_TRUE(std::filesystem::exists(sandbox / ".npm"));
    EXPECT_FALSE(std::filesystem::exists(outside.path() / "home/.npm"));

    // Both servers are gone; the decoy still runs.
    EXPECT_FALSE(listening(8765));
    EXPECT_FALSE(listening(8766));
    EXPECT_FALSE(decoy.tryReap());
    decoy.signalGroup(SIGKILL);
}

TEST(TaskCatalogSandbox, RowsFailWhenTheEarlierRowsLeftNothing)
{
    // The live check goes on after a row failed: the rows after it then find an empty sandbox.
    TempDir outside;
    const std::filesystem::path sandbox = outside.path() / "ondrix-live-check-1712345678";
    std::filesystem::create_directory(sandbox);
    RealTools tools(sandbox);
    const bool upower = succeeds("command -v upower");

    const std::map<std::string, std::string> missing = {
        {"copy", "Invoices is missing (the mkdir row makes it); "},
        {"count-words", "todo.txt is missing (the rename row makes it); "},
        {"zip", "Invoices/todo.txt is missing (the copy row makes it); "},
        {"unzip", "invoices.zip is missing (the zip row makes it); "},
        {"file-size", "invoices.zip is missing (the zip row makes it); "},
        {"checksum", "invoices.zip is missing (the zip row makes it); "},
        {"trash", "todo.docx is missing (the convert-doc row makes it); "},
        {"battery", upower ? "" : "upower is not installed"},
    };
    std::vector<CatalogTask> rows;
    for (CatalogTask &row : TaskCatalog::all(sandbox.string())) {
        if (missing.contains(row.id))
            rows.push_back(std::move(row));
    }
    ASSERT_EQ(rows.size(), missing.size());

    for (const TaskResult &result : tools.verifier->run(rows, false, {})) {
        SCOPED_TRACE(result.id + ": " + result.detail);
        EXPECT_EQ(result.status, "fail");
        EXPECT_THAT(result.detail, testing::StartsWith(missing.at(result.id)));
        if (result.id == "trash") {
            EXPECT_THAT(result.detail, testing::Not(testing::HasSubstr("still there")));
        }
    }
}
