// Tarvelin: start-up of the window program. It takes no arguments beyond Qt's own.

#include "Main/QtDirectoryApply.h"
#include "Main/QtDirectoryDialog.h"
#include "Main/QtFileDialog.h"
#include "Main/QtMessageBoxes.h"
#include "Main/Startup.h"
#include "Main/Tfmain.h"
#include "Main/WindowTexts.h"
#include "accounts/Collation.h"
#include "directory/DirectoryLogin.h"
#include "messages/SharedTexts.h"
#include "platform/ExecutablePath.h"
#include "platform/PosixFileSystem.h"
#include "platform/PosixProcessLauncher.h"
#include "platform/ProcessSecrecy.h"
#include "platform/SystemRandom.h"

#include <QApplication>
#include <QIcon>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// The process made fit to hold passwords and a display found for the window; false, with the
// reason in one line on standard error, when either fails.
bool processReady() {
    // The administrator's password and the new ones pass through this process: no core dump,
    // no other process reading its memory.
    if (!tarvelin::keepMemoryPrivate()) {
        std::fprintf(stderr, "%s\n", tarvelin::texts::memoryNotPrivate().c_str());
        return false;
    }
    // A full disk or a file-size limit must surface as a write error in the failure box, not
    // kill the window halfway through an import's rewrite or an export.
    std::signal(SIGXFSZ, SIG_IGN);
    // A directory that drops the connection must not end the window with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    // Without a display Qt would abort with a message of its own: say it in one line instead.
    if (!tarvelin::displayAvailable(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                    std::getenv("QT_QPA_PLATFORM"))) {
        std::fprintf(stderr, "%s\n", tarvelin::texts::noDisplay().c_str());
        return false;
    }
    return true;
}

void setProgramIcon() {
    QIcon programIcon;
    programIcon.addFile(QStringLiteral(":/tarvelin/icon-16.xpm"), QSize(16, 16));
    programIcon.addFile(QStringLiteral(":/tarvelin/icon-32.xpm"), QSize(32, 32));
    QApplication::setWindowIcon(programIcon);
}

} // namespace

int main(int argc, char* argv[]) {
    if (!processReady())
        return EXIT_FAILURE;

    QApplication application(argc, argv);
    QTranslator qtTexts;
    tarvelin::prepareApplication(application, qtTexts);
    setProgramIcon();

    tarvelin::PosixFileSystem files;
    tarvelin::SystemByteSource randomBytes;
    tarvelin::BufferedRandom random(randomBytes);
    tarvelin::PosixProcessLauncher launcher;
    const tarvelin::Collation collation = tarvelin::Collation::fromEnvironment();
    tarvelin::QtFileDialog open(tarvelin::QtFileDialog::Purpose::Open);
    tarvelin::QtFileDialog save(tarvelin::QtFileDialog::Purpose::Save);
    tarvelin::QtFileDialog saveAccounts(tarvelin::QtFileDialog::Purpose::SaveAccounts);
    tarvelin::QtDirectoryDialog directory;
    tarvelin::QtMessageBoxes messages;
    tarvelin::QtFailureBox failures;

    // One door to the directory for reading and setting: directory/ opens what the one
    // connection dialog chose.
    const auto openDirectory = [](const tarvelin::DirectoryLogin& login,
                                  tarvelin::Secret& password) {
        return tarvelin::openLogin(login, password);
    };
    tarvelin::Tfmain fmain({open, save, messages, failures, files, random, launcher, collation,
                            tarvelin::defaultExceptionsPath(), &directory, &saveAccounts,
                            openDirectory});
    open.setParentWidget(&fmain);
    save.setParentWidget(&fmain);
    saveAccounts.setParentWidget(&fmain);
    directory.setParentWidget(&fmain);
    messages.setParentWidget(&fmain);
    failures.setParentWidget(&fmain);
    tarvelin::QtFileDialog listDialog(tarvelin::QtFileDialog::Purpose::SaveList, &fmain);
    tarvelin::DirectoryApplyServices directoryApply{listDialog, [&fmain](std::size_t total) {
                                                        return tarvelin::showApplyProgress(&fmain,
                                                                                           total);
                                                    }};
    directoryApply.choose = [&fmain](const std::string& listPath, bool unfinished) {
        return tarvelin::askApplyChoice(&fmain, listPath, unfinished);
    };
    fmain.setDirectoryApply(&directoryApply);

    // Closing the window ends the loop (Qt quits with its last window) and the program: no
    // question is asked, nothing is saved.
    tarvelin::showCentred(fmain);
    return QApplication::exec();
}
