#include "accounts/Collation.h"
#include "batch/BatchCommand.h"
#include "messages/SharedTexts.h"
#include "platform/ExecutablePath.h"
#include "platform/PosixFileSystem.h"
#include "platform/ProcessSecrecy.h"
#include "platform/SystemRandom.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    // The administrator's password and the new ones pass through this process: no core dump,
    // no other process reading its memory.
    if (!tarvelin::keepMemoryPrivate()) {
        std::cerr << tarvelin::texts::memoryNotPrivate() << '\n';
        return 1;
    }
    // A full disk or a file-size limit must surface as a write error, not kill the program
    // halfway through a rewrite.
    std::signal(SIGXFSZ, SIG_IGN);
    // A directory that drops the connection while requests are being sent must surface as a
    // lost connection, journaled and reported, not end the program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);
    tarvelin::PosixFileSystem files;
    tarvelin::SystemByteSource bytes;
    tarvelin::BufferedRandom random(bytes);
    const tarvelin::Collation collation = tarvelin::Collation::fromEnvironment();
    tarvelin::BatchCommand command(files, random, collation, tarvelin::defaultExceptionsPath());
    command.setProgressTerminal(::isatty(STDERR_FILENO) == 1);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return command.main(args, std::cout, std::cerr);
}
