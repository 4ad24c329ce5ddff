#include "batch/BatchCommand.h"

#include "accounts/AccountImport.h"
#include "accounts/CheckFlag.h"
#include "accounts/CheckListHolder.h"
#include "accounts/Collation.h"
#include "accounts/CommandSwitch.h"
#include "accounts/Generation.h"
#include "accounts/Grid.h"
#include "accounts/LineList.h"
#include "accounts/SortedLineList.h"
#include "apply/PasswordApply.h"
#include "export/ListPath.h"
#include "export/PasswordExport.h"
#include "handout/Handout.h"
#include "passwords/DirectoryPolicy.h"
#include "passwords/PasswordGenerator.h"
#include "passwords/PasswordStrength.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/Texts.h"
#include "text/CodePage.h"
#include "text/TextRules.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <limits>
#include <ostream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarvelin {
namespace {

constexpr int minLength = 5;
constexpr int maxLength = 100;
constexpr int minDigits = 0;
constexpr int maxDigits = 100;

// The road allocates a few blocks about the size of the account file and frees each before a
// later step needs as much again. Kept by the allocator instead of handed back to the system,
// their pages are reused as they are rather than mapped and zeroed afresh, which on a large
// file costs more time than the work done in them. The program ends after one road, so the
// memory is not kept from anyone for long; the peak stays that of the largest step.
void keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
#endif
}

// Everything written to standard output must arrive (a full disk, a closed pipe): a caller must
// never take a cut list or text for the whole. `write` puts the text into `out`; a failure is
// reported with the number of the write that failed.
template <class Write> int writeOutput(std::ostream& out, std::ostream& err, Write&& write) {
    errno = 0;
    write();
    out.flush();
    if (out)
        return BatchCommand::Success;
    const int error = errno != 0 ? errno : EIO;
    err << texts::failureBoxText(texts::ioErrorNumbered(error)) << '\n';
    return BatchCommand::Failed;
}

bool parseInt(const std::string& text, int& value) {
    if (text.empty() || text.size() > 4)
        return false;
    int result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    value = result;
    return true;
}

// The options of --from-directory, in the order of their slots.
enum DirectoryField { Uri, Base, Scope, Filter, Group, Bind, PasswordFile, CaFile };
constexpr std::size_t directoryFieldCount = 8;
constexpr std::string_view directoryOptionNames[directoryFieldCount] = {
    "--from-directory", "--base", "--scope",         "--filter",
    "--group",          "--bind", "--password-file", "--ca-file"};

// Checks the directory options together and fills options.directory; a problem is returned
// as the usage text's reason.
std::optional<std::string>
takeDirectoryOptions(const std::optional<std::string> (&v)[directoryFieldCount],
                     BatchCommand::Options& options) {
    if (options.apply) {
        options.apply->login.address.caFile = v[CaFile];
        options.apply->login.bindName = v[Bind];
        options.apply->login.passwordFile = v[PasswordFile];
    }
    if (!v[Uri]) {
        for (std::size_t i = Base; i < directoryFieldCount; ++i) {
            // The connection options serve --apply as well.
            if (v[i] && options.apply && i >= Bind)
                continue;
            if (v[i])
                return std::string(directoryOptionNames[i]) +
                       (i >= Bind ? " braucht --from-directory oder --apply"
                                  : " braucht --from-directory");
        }
        if (v[PasswordFile] && !v[Bind])
            return std::string("--password-file braucht --bind");
        return std::nullopt;
    }
    if (!v[Base])
        return std::string("--from-directory braucht --base");
    if (v[PasswordFile] && !v[Bind])
        return std::string("--password-file braucht --bind");
    BatchCommand::Options::Directory d;
    d.login.address.uri = *v[Uri];
    d.login.address.caFile = v[CaFile];
    d.login.bindName = v[Bind];
    d.login.passwordFile = v[PasswordFile];
    d.query.base = *v[Base];
    if (v[Scope] && *v[Scope] == "one")
        d.query.scope = SearchScope::OneLevel;
    else if (v[Scope] && *v[Scope] != "sub")
        return std::string("--scope nimmt sub oder one");
    d.query.filter = v[Filter];
    d.query.groupDn = v[Group];
    options.directory = std::move(d);
    return std::nullopt;
}

// What the options have said so far; the checks across options follow the last one.
struct ParseState {
    BatchCommand::Parsed& parsed;
    bool strength = false;
    bool dryRun = false;
    std::optional<std::string> applyUri{};
    std::optional<std::string> resumeList{};
    std::optional<std::string> directoryValues[directoryFieldCount]{};
};

enum class Takes { Nothing, Text, NonEmptyText };
using Problem = std::optional<std::string>;

// One row per option: what it takes, the usage problem when that is missing, and what it does
// with the value (a usage problem, or nothing).
struct OptionRow {
    std::string_view name;
    Takes takes;
    std::string (*missing)(std::string_view name);
    Problem (*take)(ParseState& state, std::string_view name, const std::string& value);
};

std::string needsValue(std::string_view name) {
    return std::string(name) + " braucht einen Wert";
}
std::string needsFileName(std::string_view name) {
    return std::string(name) + " braucht einen Dateinamen";
}
std::string needsName(std::string_view name) {
    return std::string(name) + " braucht einen Namen";
}
std::string needsNothing(std::string_view) {
    return {};
}

// --length and --digits: a whole number within its bounds.
template <int BatchCommand::Options::*Target, int Lowest, int Highest>
Problem takeNumber(ParseState& state, std::string_view name, const std::string& value) {
    int n = 0;
    if (!parseInt(value, n) || n < Lowest || n > Highest)
        return std::string(name) + " braucht eine ganze Zahl von " + std::to_string(Lowest) +
               " bis " + std::to_string(Highest);
    state.parsed.options.*Target = n;
    return std::nullopt;
}
template <int Lowest, int Highest> std::string numberMissing(std::string_view name) {
    return std::string(name) + " braucht eine ganze Zahl von " + std::to_string(Lowest) + " bis " +
           std::to_string(Highest);
}

template <bool BatchCommand::Options::*Target>
Problem setOption(ParseState& state, std::string_view, const std::string&) {
    state.parsed.options.*Target = true;
    return std::nullopt;
}
template <bool ParseState::*Target>
Problem setState(ParseState& state, std::string_view, const std::string&) {
    state.*Target = true;
    return std::nullopt;
}
template <std::optional<std::string> BatchCommand::Options::*Target>
Problem keepOption(ParseState& state, std::string_view, const std::string& value) {
    state.parsed.options.*Target = value;
    return std::nullopt;
}
template <std::optional<std::string> ParseState::*Target>
Problem keepState(ParseState& state, std::string_view, const std::string& value) {
    state.*Target = value;
    return std::nullopt;
}
template <std::size_t Field>
Problem keepDirectory(ParseState& state, std::string_view, const std::string& value) {
    state.directoryValues[Field] = value;
    return std::nullopt;
}
Problem takeCodePage(ParseState& state, std::string_view, const std::string& value) {
    if (!CodePage::isUsable(value))
        return texts::unknownCodePage(value);
    state.parsed.options.codePage = value;
    return std::nullopt;
}
Problem takeTick(ParseState& state, std::string_view name, const std::string& value) {
    state.parsed.options.tickChanges.emplace_back(name == "--tick", value);
    return std::nullopt;
}

using O = BatchCommand::Options;
// Every option but --help and --version, which end the parsing where they stand.
const OptionRow optionTable[] = {
    {"--capital", Takes::Nothing, needsNothing, setOption<&O::capital>},
    {"--replace-list", Takes::Nothing, needsNothing, setOption<&O::replaceList>},
    {"--must-change", Takes::Nothing, needsNothing, setOption<&O::mustChange>},
    {"--dry-run", Takes::Nothing, needsNothing, setState<&ParseState::dryRun>},
    {"--strength", Takes::Nothing, needsNothing, setState<&ParseState::strength>},
    {"--apply", Takes::NonEmptyText, needsValue, keepState<&ParseState::applyUri>},
    {"--resume", Takes::NonEmptyText, needsValue, keepState<&ParseState::resumeList>},
    {"--length", Takes::Text, numberMissing<minLength, maxLength>,
     takeNumber<&O::length, minLength, maxLength>},
    {"--digits", Takes::Text, numberMissing<minDigits, maxDigits>,
     takeNumber<&O::digits, minDigits, maxDigits>},
    {"--exceptions", Takes::NonEmptyText, needsFileName, keepOption<&O::exceptionsFile>},
    {"--handout", Takes::NonEmptyText, needsFileName, keepOption<&O::handoutFile>},
    {"--handout-no-class-list", Takes::Nothing, needsNothing, setOption<&O::handoutNoClassList>},
    {"--handout-text", Takes::Text,
     [](std::string_view) { return std::string("--handout-text braucht einen Text"); },
     keepOption<&O::handoutText>},
    {"--codepage", Takes::NonEmptyText,
     [](std::string_view) {
         return std::string("--codepage braucht den Namen einer Zeichenkodierung");
     },
     takeCodePage},
    {directoryOptionNames[Uri], Takes::NonEmptyText, needsValue, keepDirectory<Uri>},
    {directoryOptionNames[Base], Takes::NonEmptyText, needsValue, keepDirectory<Base>},
    {directoryOptionNames[Scope], Takes::NonEmptyText, needsValue, keepDirectory<Scope>},
    {directoryOptionNames[Filter], Takes::NonEmptyText, needsValue, keepDirectory<Filter>},
    {directoryOptionNames[Group], Takes::NonEmptyText, needsValue, keepDirectory<Group>},
    {directoryOptionNames[Bind], Takes::NonEmptyText, needsValue, keepDirectory<Bind>},
    {directoryOptionNames[PasswordFile], Takes::NonEmptyText, needsValue,
     keepDirectory<PasswordFile>},
    {directoryOptionNames[CaFile], Takes::NonEmptyText, needsValue, keepDirectory<CaFile>},
    {"--tick", Takes::Text, needsName, takeTick},
    {"--untick", Takes::Text, needsName, takeTick},
};

const OptionRow* findOption(std::string_view name) {
    for (const OptionRow& row : optionTable)
        if (row.name == name)
            return &row;
    return nullptr;
}

} // namespace

std::string BatchCommand::usageText() {
    return "Aufruf: tarvelin-batch [OPTIONEN] KONTENDATEI [SKRIPTDATEI]\n"
           "       tarvelin-batch --apply URI [OPTIONEN] KONTENDATEI LISTE\n"
           "       tarvelin-batch --apply URI [OPTIONEN] --resume LISTE\n"
           "  --exceptions DATEI   Ausnahmen (Standard: ausnahmen.txt neben dem Programm)\n"
           "  --length N           Passwortlänge 5..100 (Standard 7)\n"
           "  --digits N           Anzahl Ziffern 0..100 (Standard 2)\n"
           "  --capital            erster Buchstabe groß\n"
           "  --tick NAME          Konto NAME ankreuzen (wiederholbar)\n"
           "  --untick NAME        Konto NAME nicht ankreuzen (wiederholbar)\n"
           "  --replace-list       eine vorhandene Passwortliste ersetzen\n"
           "  --must-change        Passwortänderung bei der nächsten Anmeldung erzwingen\n"
           "  --codepage NAME      Zeichenkodierung der Kontendatei, wo sie nicht UTF-8 ist\n"
           "                       (iconv-Name, Standard WINDOWS-1252, z. B. CP932); das\n"
           "                       PowerShell-Skript wird daraus UTF-8 mit Byte-Order-Mark\n"
           "  --strength           nur die Stärke der Einstellungen ausgeben\n"
           "  --handout DATEI.pdf  Zettel zum Ausschneiden (PDF), nach der Passwortliste\n"
           "  --handout-text TEXT  Zeile auf jedem Zettel (Standard mit --must-change:\n"
           "                       Bitte ändern Sie das Passwort bei der ersten Anmeldung.)\n"
           "  --handout-no-class-list  ohne die Klassenliste nach den Zetteln jeder Klasse\n"
           "  --from-directory URI Konten aus dem Verzeichnis lesen (ldaps://RECHNER oder\n"
           "                       ldap://RECHNER mit StartTLS) und als KONTENDATEI schreiben\n"
           "  --base DN            Suchbasis (mit --from-directory nötig)\n"
           "  --scope sub|one      ganzer Teilbaum (Standard) oder nur eine Ebene\n"
           "  --filter FILTER      LDAP-Filter, schränkt die Benutzer weiter ein\n"
           "  --group DN           nur Mitglieder der Gruppe, verschachtelte eingeschlossen\n"
           "  --bind NAME          einfache Anmeldung als NAME@REALM oder DN (sonst Kerberos)\n"
           "  --password-file DATEI  Passwort in der ersten Zeile (nur für den Besitzer lesbar);\n"
           "                       ohne sie wird es am Terminal ohne Echo abgefragt\n"
           "  --ca-file DATEI      CA-Zertifikat des Verzeichnisses (zusätzlich zu ldap.conf)\n"
           "  --apply URI          die Passwörter im Verzeichnis setzen statt ein Skript zu\n"
           "                       schreiben: KONTENDATEI LISTE; die Liste und ihr Journal\n"
           "                       LISTE.journal entstehen, bevor etwas gesendet wird\n"
           "  --resume LISTE       mit --apply: die Konten der Liste ohne Antwort mit deren\n"
           "                       Passwörtern und der Einstellung des Laufs setzen (ohne\n"
           "                       KONTENDATEI); nur Liste und Journal desselben Laufs\n"
           "  --dry-run            mit --apply: nur anmelden und prüfen, dass jeder DN ein\n"
           "                       Objekt nennt; nichts wird geschrieben oder geändert\n"
           "  --help, --version\n"
           "Ohne SKRIPTDATEI wird die Liste der Konten mit ihren Häkchen ausgegeben.\n"
           "Endet SKRIPTDATEI auf .ps1, entsteht ein PowerShell-Skript, sonst ein VBScript.\n";
}

BatchCommand::Parsed BatchCommand::parse(const std::vector<std::string>& args) {
    Parsed parsed;
    std::vector<std::string> positional;
    auto usage = [&](std::string problem) {
        parsed.action = Parsed::Usage;
        parsed.usageProblem = std::move(problem);
        return parsed;
    };
    bool optionsEnded = false;
    ParseState state{parsed};
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        if (arg == "--help" || arg == "--version") {
            parsed.action = arg == "--help" ? Parsed::Help : Parsed::Version;
            return parsed;
        }
        const OptionRow* row = findOption(arg);
        if (row == nullptr)
            return usage("unbekannte Option " + arg);
        std::string value;
        if (row->takes == Takes::Nothing) {
            if (inlineValue)
                return usage(arg + " nimmt keinen Wert");
        } else {
            if (!inlineValue && i + 1 < args.size())
                inlineValue = args[++i];
            if (!inlineValue || (row->takes == Takes::NonEmptyText && inlineValue->empty()))
                return usage(row->missing(arg));
            value = std::move(*inlineValue);
        }
        if (const std::optional<std::string> problem = row->take(state, arg, value))
            return usage(*problem);
    }
    const bool strength = state.strength;
    const bool dryRun = state.dryRun;
    const std::optional<std::string>& applyUri = state.applyUri;
    const std::optional<std::string>& resumeList = state.resumeList;
    const auto& directoryValues = state.directoryValues;
    if (strength) {
        if (!positional.empty())
            return usage("--strength braucht keine Datei");
        parsed.action = Parsed::Strength;
        return parsed;
    }
    if ((dryRun || resumeList) && !applyUri)
        return usage(std::string(dryRun ? "--dry-run" : "--resume") + " braucht --apply");
    if (applyUri) {
        Options::Apply apply;
        apply.login.address.uri = *applyUri;
        apply.resume = resumeList.has_value();
        apply.dryRun = dryRun;
        parsed.options.apply = std::move(apply);
    }
    if (const auto problem = takeDirectoryOptions(directoryValues, parsed.options))
        return usage(*problem);
    if (parsed.options.apply && resumeList) {
        if (!positional.empty())
            return usage("--resume braucht keine KONTENDATEI");
        if (directoryValues[Uri])
            return usage("--resume und --from-directory schließen sich aus");
        parsed.options.apply->listFile = *resumeList;
        parsed.action = Parsed::Run;
        return parsed;
    }
    if (parsed.options.apply && positional.size() != 2)
        return usage("--apply braucht KONTENDATEI und LISTE");
    if (positional.empty())
        return usage("KONTENDATEI fehlt");
    if (positional.size() > 2)
        return usage("zu viele Argumente");
    parsed.options.accountFile = positional[0];
    if (positional.size() == 2 && parsed.options.apply)
        parsed.options.apply->listFile = positional[1];
    else if (positional.size() == 2)
        parsed.options.scriptFile = positional[1];
    const bool handoutDetail = parsed.options.handoutText || parsed.options.handoutNoClassList;
    if ((parsed.options.handoutFile || handoutDetail) && !parsed.options.scriptFile)
        return usage("--handout braucht eine SKRIPTDATEI");
    if (parsed.options.handoutText && !parsed.options.handoutFile)
        return usage("--handout-text braucht --handout");
    if (parsed.options.handoutNoClassList && !parsed.options.handoutFile)
        return usage("--handout-no-class-list braucht --handout");
    parsed.action = Parsed::Run;
    return parsed;
}

int BatchCommand::run(const Options& options, std::ostream& out, std::ostream& err) {
    SortedLineList lines;
    LineList exceptions;
    CheckListHolder checkList;
    Grid table;
    CommandSwitch generation;
    CommandSwitch exportSwitch;
    const std::string exceptionsPath = exceptionsPathOf(options);

    auto fail = [&](const std::string& message) {
        err << texts::failureBoxText(message) << '\n';
        return Failed;
    };

    try {
        if (options.apply && options.apply->resume)
            return runApply(options, nullptr, out, err);
        // A handout path that would replace the account file, the script or the list is refused
        // before the import rewrites anything.
        if (options.handoutFile && options.scriptFile)
            refuseProtectedHandoutPath(m_files, *options.handoutFile,
                                       {options.accountFile, exceptionsPath, *options.scriptFile,
                                        listPathFor(*options.scriptFile)});
        if (options.directory) {
            const std::unique_ptr<DirectoryConnection> connection =
                m_openDirectory(options.directory->login);
            const DirectoryRead read = readAccountFile(*connection, options.directory->query);
            writeAccountFile(m_files, options.accountFile, read.file);
            // Notices are lines on standard error, and the road goes on.
            for (const std::string& line : readNotices(read))
                err << line << '\n';
        }
        switch (startImport(m_files, options.accountFile)) {
        case ImportStart::NotAFile:
            return fail(std::string(texts::chooseValidFile));
        case ImportStart::RestoredBackup:
            // A notice is one line on standard error, and the road goes on.
            err << texts::restoredAfterInterruptedWrite(options.accountFile) << '\n';
            break;
        case ImportStart::Ready:
            break;
        }
        importAccounts(options.accountFile, {lines, exceptions, checkList, generation},
                       {m_files, m_collation, exceptionsPath});

        // A name that matches no account is a typo, and the account meant keeps the tick the
        // operator wanted to change: nothing is made.
        for (const auto& [tick, name] : options.tickChanges) {
            bool matched = false;
            for (std::size_t i = 0; i < checkList.count(); ++i) {
                if (textrules::equalsFolded(checkList.item(i), name)) {
                    checkList.setTicked(i, tick);
                    matched = true;
                }
            }
            if (!matched)
                return fail(texts::noAccountNamed(name));
        }

        if (!options.scriptFile && !options.apply) {
            std::string listing;
            for (std::size_t i = 0; i < checkList.count(); ++i) {
                listing += checkList.isTicked(i) ? 'x' : ' ';
                listing += '\t';
                listing += checkList.item(i);
                listing += '\n';
            }
            return writeOutput(out, err, [&] { out << listing; });
        }

        const PasswordSettings settings{options.length, options.digits, options.capital};
        generatePasswords(
            {options.accountFile, lines, checkList, m_files},
            [&] { return makePassword(settings, m_random); },
            [](const std::string& password, const std::string& logon, const std::string& dn) {
                return DirectoryPolicy::accepts(password, logon, dn);
            },
            table, exportSwitch);
        if (options.apply)
            return runApply(options, &table, out, err);

        // The export's warning is no message here: the operator of a script has read the
        // manual page instead.
        ExportRequest request;
        request.scriptPath = *options.scriptFile;
        request.existingList =
            options.replaceList ? ExistingOutput::Replace : ExistingOutput::Refuse;
        request.mustChange = options.mustChange;
        request.accountFile = options.accountFile;
        request.exceptionsFile = exceptionsPath;
        request.codePage = options.codePage;
        exportPasswords(table, request, m_files);
        if (options.handoutFile) {
            const HandoutOptions handout{
                options.handoutText.value_or(defaultOperatorLine(options.mustChange)),
                handoutDate(std::time(nullptr)), options.mustChange, !options.handoutNoClassList,
                m_collation};
            writeHandoutFile(m_files, *options.handoutFile, table, handout,
                             {options.accountFile, exceptionsPath, request.scriptPath,
                              listPathFor(request.scriptPath)},
                             ExistingOutput::Replace);
        }
        return Success;
    } catch (const Failure& failure) {
        return fail(failure.message());
    } catch (const std::bad_alloc&) {
        return fail(std::string(texts::lineInsertError));
    }
}

namespace {

// The progress of a run: every refusal as a line of its own, and on a terminal one line that
// is redrawn in place (done, failed, rate, time left). Off a terminal nothing but the refusals,
// so that a log holds no control characters.
class ApplyReporter final : public ApplyObserver {
public:
    ApplyReporter(std::ostream& err, const std::vector<ApplyRow>& rows, std::size_t total,
                  bool terminal)
        : m_err(err)
        , m_rows(rows)
        , m_total(total)
        , m_terminal(terminal)
        , m_start(Clock::now()) {}

    void answered(std::size_t row, bool accepted, std::string_view message) override {
        ++m_done;
        if (!accepted) {
            ++m_failed;
            clearLine();
            m_err << texts::applyAccountFailed(m_rows[row].logon, m_rows[row].dn, message) << '\n';
            m_lastDraw = {};
        }
        if (!m_terminal)
            return;
        const Clock::time_point now = Clock::now();
        if (now - m_lastDraw < redrawEvery && m_done != m_total)
            return;
        m_lastDraw = now;
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        const double rate = seconds > 0 ? static_cast<double>(m_done) / seconds : 0;
        const double left = rate > 0 ? static_cast<double>(m_total - m_done) / rate : -1;
        m_err << '\r' << texts::applyProgress(m_done, m_total, m_failed, rate, left) << eraseRest
              << std::flush;
        m_drawn = true;
    }

    void clearLine() {
        if (m_drawn)
            m_err << '\r' << eraseRest;
        m_drawn = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds redrawEvery{100};
    static constexpr std::string_view eraseRest = "\x1b[K";

    std::ostream& m_err;
    const std::vector<ApplyRow>& m_rows;
    std::size_t m_total;
    bool m_terminal;
    Clock::time_point m_start;
    Clock::time_point m_lastDraw{};
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
    bool m_drawn = false;
};

} // namespace

int BatchCommand::runApply(const Options& options, const Grid* table, std::ostream& out,
                           std::ostream& err) {
    const Options::Apply& apply = *options.apply;
    std::vector<ApplyRow> rows;
    std::vector<std::size_t> todo;
    std::unique_ptr<AppendFile> journalFile;
    // The setting of the run; a resume takes the one its journal holds.
    bool mustChange = options.mustChange;
    std::size_t setBefore = 0;
    if (apply.resume) {
        ResumedRun resumed = resumeRun(m_files, apply.listFile);
        if (options.mustChange && !resumed.mustChange) {
            err << "tarvelin-batch: "
                << texts::applyResumeMustChangeContrary(journal::pathFor(apply.listFile)) << '\n';
            return UsageError;
        }
        mustChange = resumed.mustChange;
        rows = std::move(resumed.rows);
        todo = std::move(resumed.todo);
        journalFile = std::move(resumed.journal);
        setBefore = resumed.set;
        if (todo.empty())
            return writeOutput(
                out, err, [&] { out << texts::applyRunFinished(setBefore, rows.size()) << '\n'; });
    } else {
        rows = rowsOf(*table);
        todo.resize(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            todo[i] = i;
    }
    // Bound before the list is written: a wrong password or an untrusted server leaves no list
    // and no journal behind.
    const std::unique_ptr<PasswordDirectory> directory = m_openPasswordDirectory(apply.login);

    if (apply.dryRun) {
        std::size_t found = 0;
        std::string listing;
        for (const std::size_t row : todo) {
            std::string problem;
            if (directory->exists(rows[row].dn, problem)) {
                ++found;
                listing += texts::applyWouldSet(rows[row].logon, rows[row].dn, mustChange);
                listing += '\n';
            } else {
                err << texts::applyDnMissing(rows[row].logon, rows[row].dn, problem) << '\n';
            }
        }
        listing += texts::applyDryRunSummary(found, todo.size());
        listing += '\n';
        const int written = writeOutput(out, err, [&] { out << listing; });
        return written == Success && found == todo.size() ? Success : Failed;
    }

    if (!apply.resume)
        journalFile = startJournal(m_files, m_random, rows,
                                   {apply.listFile,
                                    options.replaceList,
                                    mustChange,
                                    {options.accountFile, exceptionsPathOf(options)}});
    ApplyReporter reporter(err, rows, todo.size(), m_progressTerminal);
    ApplySettings settings;
    settings.mustChange = mustChange;
    const ApplyResult result =
        setPasswords(*directory, *journalFile, rows, todo, settings, reporter);
    reporter.clearLine();
    if (result.stoppedBy)
        err << texts::failureBoxText(texts::applyStoppedInDoubt(result.stoppedBy->message(),
                                                                result.inDoubt, result.notSent))
            << '\n';
    else if (result.cancelled)
        err << texts::failureBoxText(texts::applyCancelled(result.notSent)) << '\n';
    const std::size_t changed = setBefore + result.set;
    const int written =
        writeOutput(out, err, [&] { out << texts::applySummary(changed, rows.size()) << '\n'; });
    return written == Success && changed == rows.size() ? Success : Failed;
}

int BatchCommand::main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    keepFreedMemoryForReuse();
    const Parsed parsed = parse(args);
    switch (parsed.action) {
    case Parsed::Help:
        return writeOutput(out, err, [&] { out << usageText(); });
    case Parsed::Version:
        return writeOutput(out, err,
                           [&] { out << "tarvelin-batch " << texts::fileVersion << '\n'; });
    case Parsed::Strength: {
        const PasswordStrength s = PasswordStrength::of(
            {parsed.options.length, parsed.options.digits, parsed.options.capital});
        std::string line = s.summary() + " (";
        const auto reasons = s.reasons();
        for (std::size_t i = 0; i < reasons.size(); ++i)
            line += (i ? ", " : "") + reasons[i];
        return writeOutput(out, err, [&] { out << line << ")\n"; });
    }
    case Parsed::Usage:
        err << "tarvelin-batch: " << parsed.usageProblem << '\n' << usageText();
        return UsageError;
    case Parsed::Run:
        break;
    }
    return run(parsed.options, out, err);
}

} // namespace tarvelin
