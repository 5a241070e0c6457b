#pragma once
// The self-test: a diagnostic mode that checks, without any model, that a pasted key reaches a
// secure text field, and that the provider-key path (the clean-up of a pasted text, its check,
// the keyring, the secret chain, the engine's view of the key) stores, finds, keeps and removes a
// key. The program enters it before it builds any engine and quits when it returns; the results
// go to one report (SelfTestResult.h).
//
// It never touches the user's keys or data folder: every keyring item it writes lives under a
// service of its own, and its engine runs on a temporary data folder that it deletes at the end.
// Its key is a fake one of its own; it leaves the process only in the connection check, towards
// the address ONDRIX_ANTHROPIC_BASE_URL sets, and the report shows it masked at most.
//
// GUI thread only; the keyring, the engine's start and the files are worked on by workers.

#include "OndrixApp/Diagnostics/ClipboardCare.h"
#include "OndrixApp/Diagnostics/SelfTestResult.h"

#include <QCoroTask>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QLineEdit;
class QWidget;

namespace ondrix {

class CredentialBackend;
class FileDescriptor;

class SelfTest final
{
public:
    SelfTest() = delete;

    // The keyring service of the self-test's items: the application id followed by ".selftest".
    // A run stores under a service of its own below it, runService().
    static std::string keychainService();
    // The service of the run with `id` (its folder's UUID): keychainService(), ".", `id`. Two
    // self-tests at once never touch each other's key.
    static std::string runService(std::string_view id);

    // A running self-test's hold on what is its own: its private data folder
    // ("ondrix-selftest-" and a UUID, the run's id) in the temporary folder, and its key under
    // runService(id). The folder stays locked (flock) for as long as the claim lives, which is
    // how other starts know the run is alive, whatever session or runtime folder they have.
    struct Claim
    {
        std::string id;
        std::filesystem::path folder;
        std::shared_ptr<const FileDescriptor> lock; // the folder, open and locked
    };

    // Makes a new folder of the self-test's in `temporaryFolder`, private from the start, and
    // locks it. Throws ondrix::Error when no folder can be made. Blocks briefly on the disk.
    static Claim claim(const std::filesystem::path &temporaryFolder);

    // What self-tests that no longer run left behind: each folder of theirs in
    // `temporaryFolder` that nobody holds, with its key under runService(); and the key an
    // earlier build stored under keychainService() itself, unless such a build's self-test holds
    // `lockFile` (the file it locked in its runtime folder). Removes those and nothing else (a
    // link of that name is left alone, and so is every other keyring item). A folder whose key
    // cannot be removed (the keyring out of reach) stays, so the next start tries again. Blocks
    // on the keyring and the disk: a worker's job. Failures are ignored.
    static void removeLeftovers(const std::filesystem::path &temporaryFolder,
                                const std::filesystem::path &lockFile,
                                std::shared_ptr<CredentialBackend> backend);
    // The same with this user's temporary folder, lock file and keyring.
    static void removeLeftovers();

    // The file an earlier build's running self-test held a shared lock on, in the runtime
    // folder.
    static std::filesystem::path lockFile();

    // The key the checks paste and store: 61 characters shaped like a current messages-service
    // key (its 13-character start, a marker word of eight capitals, forty "x"), valid for none.
    static std::string testKey();

    // Runs every check in order (it takes the application's shortcuts away for the first paste
    // and puts them back), then writes the report to `out`, replacing a file there. A report that
    // cannot be written is left out; the call still ends normally. Never throws.
    static QCoro::Task<> run(std::filesystem::path out);

    // The two paste checks of the run with `key`, "paste_without_menu_fails (diagnosis)" without
    // the application's shortcuts and "paste_with_edit_menu" with them (installed afterwards),
    // on the clipboard borrowed through `care`: it is left as it was found. When it may not be
    // taken (see borrowClipboard), nothing is pasted and both fail with "not run: " and why.
    static QCoro::Task<std::vector<SelfTestResult>> checkPastes(QString key, ClipboardCare care);

    // What one paste into the secure field came to.
    struct Paste
    {
        QString value;  // what the field held afterwards
        QString detail; // "no field", or "active=… key=… fr=<focus widget's class>" and
                        // " sentViaNSApp" once the keystroke went out
    };

    // Shows an ask panel at (200, 200) in the global frame, 360 × 80, holding a secure field,
    // gives the field the focus, puts `text` on the clipboard and sends Ctrl+V (the Command-V of
    // the key codes) through the application's event dispatch to the panel's window; then ends
    // the editing, hides the panel and leaves the clipboard as `borrowed` found it (what it held
    // put back; emptied again when it held nothing). Takes about a second.
    static QCoro::Task<Paste> pasteIntoSecureField(QString text, BorrowedClipboard borrowed = {});

    // The first editable line edit at or below `view`, depth first in child order; null when
    // there is none or `view` is null.
    static QLineEdit *findTextField(QWidget *view);
};

} // namespace ondrix
