/*
 * Holds one run's state: the account file's path, the imported lines, exceptions and check list,
 * the generated rows, and the flags that allow generation and export. An import takes two calls:
 * beginImport names and settles the file, then importAccountFile reads it. Generation refuses
 * lines that came from a file other than the one now named. Export and slips both work from
 * m_rows, which generate or adoptRows fill. A directory read returns a DirectoryRead that
 * saveAccountFile can write as an account file.
 */
#include "session/Session.h"

#include "accounts/AccountImport.h"
#include "accounts/AccountTexts.h"
#include "accounts/Collation.h"
#include "handout/Handout.h"
#include "passwords/DirectoryPolicy.h"
#include "passwords/PasswordGenerator.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/RandomSource.h"
#include "text/TextRules.h"

#include <memory>
#include <string_view>

namespace tarvelin {

Session::Session(SessionServices services)
    : m_services(std::move(services)) {}

ImportOutcome Session::beginImport(const std::string& path) {
    // The path is the session's account file from here on, also when the import fails: the
    // window shows it, and a generation then finds the file changed rather than another one.
    m_accountFile = path;
    // Each start result maps to one outcome of the same name.
    switch (startImport(m_services.files, m_accountFile)) {
    case ImportStart::NotAFile:
        return ImportOutcome::NotAFile;
    case ImportStart::RestoredBackup:
        return ImportOutcome::RestoredBackup;
    case ImportStart::Ready:
        break;
    }
    return ImportOutcome::Ready;
}

void Session::importAccountFile() {
    // importAccounts fills the lines, exceptions, check list and imported name. If it throws,
    // m_importedFile and m_canGenerate keep their old values.
    importAccounts(m_accountFile, {m_lines, m_exceptions, m_checkList, m_importedFile},
                   {m_services.files, m_services.collation, m_services.exceptionsPath});
    // Setting this after a successful read is what lets generateRows' file check pass for this
    // file only.
    m_importedFile = m_accountFile;
    m_canGenerate = true;
}

std::optional<DirectoryRead> Session::readFromDirectory(const ConnectionOpener& open,
                                                        const AccountQuery& query) {
    const std::unique_ptr<DirectoryConnection> connection = open();
    // A null connection from the opener gives nullopt, which keeps "no connection" apart from a
    // read that found nothing.
    if (!connection)
        return std::nullopt;
    return readFromDirectory(*connection, query);
}

DirectoryRead Session::readFromDirectory(DirectoryConnection& connection,
                                         const AccountQuery& query) {
    return readAccountFile(connection, query);
}

void Session::saveAccountFile(const std::string& path, const DirectoryRead& read) {
    writeAccountFile(m_services.files, path, read.file);
}

std::optional<std::string>
Session::changeTicks(const std::vector<std::pair<bool, std::string>>& changes) {
    // Changes apply in order. A name ticks or unticks every entry that equals it under
    // equalsFolded, so entries repeated in the list all change. The first name with no entry is
    // returned; earlier changes stay applied and later ones are skipped. For example, {(true,
    // "Anna"), (false, "Xy")} ticks Anna and returns "Xy".
    for (const auto& [tick, name] : changes) {
        bool matched = false;
        for (std::size_t i = 0; i < m_checkList.count(); ++i) {
            if (textrules::equalsFolded(m_checkList.item(i), name)) {
                m_checkList.setTicked(i, tick);
                matched = true;
            }
        }
        if (!matched)
            return name;
    }
    return std::nullopt;
}

namespace {

// A password the directory would refuse for its account (it holds the logon name or a name
// token) is drawn anew; each one kept is still one whole password of the maker. It keeps no
// state, so the threads of a generation may call it at once.
bool policyAccepts(std::string_view password, std::string_view logon, std::string_view dn) {
    return DirectoryPolicy::accepts(password, logon, dn);
}

} // namespace

void Session::generate(const PasswordSettings& settings) {
    RandomSource& random = m_services.random;
    // Each share's maker owns its stream; copies of the maker (std::function) share it.
    const StreamMakers streams = [&]() -> PasswordMaker {
        std::shared_ptr<RandomSource> stream = random.independent();
        if (!stream)
            return {};
        return [&settings, stream] {
            return makePassword(settings, *stream);
        };
    };
    // The first maker draws straight from the shared source, and `streams` supplies the makers for
    // the other shares.
    generateRows([&] { return makePassword(settings, random); }, streams, policyAccepts);
}

void Session::generate(const PasswordMaker& makePassword) {
    generate(makePassword, policyAccepts);
}

void Session::generate(const PasswordMaker& makePassword, const PasswordCheck& accept) {
    // With no stream makers, every password comes from the one given maker.
    generateRows(makePassword, {}, accept);
}

void Session::generateRows(const PasswordMaker& makePassword, const StreamMakers& streams,
                           const PasswordCheck& accept) {
    // The file "Datei" names was refused: the lines are another file's, which is not "changed".
    if (m_importedFile != m_accountFile)
        throw Failure(FailureCode::AccountsChanged,
                      texts::accountsOfOtherFile(m_importedFile, m_accountFile));
    // The new rows replace the old ones. Export is enabled only when generation returns without
    // throwing.
    m_rows = generatePasswords({m_accountFile, m_lines, m_checkList, m_services.files},
                               makePassword, streams, accept);
    m_canExport = true;
}

void Session::adoptRows(GridRows rows) {
    m_rows = std::move(rows);
    m_canExport = true;
}

ExportOutcome Session::exportFiles(const ExportSettings& settings) {
    ExportRequest request;
    request.scriptPath = settings.scriptPath;
    request.existingList = settings.existingList;
    request.mustChange = settings.mustChange;
    request.accountFile = m_accountFile;
    request.exceptionsFile = m_services.exceptionsPath;
    request.codePage = settings.codePage;
    // The request takes the account file and exceptions path from the session, and the rest from
    // the settings.
    return exportPasswords(m_rows, request, m_services.files);
}

std::vector<std::string> Session::protectedPaths(const std::string& accountFile,
                                                 const std::string& scriptPath) const {
    return protectedHandoutPaths(accountFile, m_services.exceptionsPath, scriptPath);
}

void Session::refuseSlipPath(const std::string& slipPath, const std::string& accountFile,
                             const std::string& scriptPath) const {
    // The protected paths are the account file, the exceptions file and the script path.
    refuseProtectedHandoutPath(m_services.files, slipPath, protectedPaths(accountFile, scriptPath));
}

SlipOutcome Session::writeSlips(const SlipSettings& settings) {
    const HandoutOptions options{settings.operatorLine, settings.date, settings.mustChange,
                                 settings.classLists, m_services.collation};
    GridRows chosen;
    // Only the listed rows are copied, with logon, password and dn, in the listed order; a row
    // listed twice is copied twice.
    if (settings.onlyRows)
        for (const std::size_t row : *settings.onlyRows)
            chosen.append(m_rows.cell(row, GridRows::logonColumn),
                          m_rows.cell(row, GridRows::passwordColumn),
                          m_rows.cell(row, GridRows::dnColumn));
    // A false result from writeHandoutFile is reported as Exists.
    return writeHandoutFile(m_services.files, settings.path, settings.onlyRows ? chosen : m_rows,
                            options, protectedPaths(m_accountFile, settings.scriptPath),
                            settings.existing)
               ? SlipOutcome::Written
               : SlipOutcome::Exists;
}

} // namespace tarvelin
