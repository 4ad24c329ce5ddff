/*
 * Turns the command-line arguments into ParsedArguments in two passes. readArguments walks the
 * arguments, looks each option up in optionTable and lets the row's take function store its value,
 * collecting everything else as positional. Only when that found no problem and no --help or
 * --version does finish run the checks across options: --strength first, then the --apply group
 * with the directory options, then the file arguments. Any problem sets the action to Usage, with
 * the reason as usageProblem.
 */
#include "batch/Options.h"

#include "text/CodePageTexts.h"

#include <string_view>

namespace tarvelin {
namespace {

// At most four digits and no sign, so the result stays within 0 to 9999 and cannot overflow an
// int. "0042" gives 42, while "-1" and "12345" fail. The caller checks the range.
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
// Must equal the number of DirectoryField values; directoryOptionNames is indexed by them, so both
// lists keep the same order.
constexpr std::size_t directoryFieldCount = 8;
constexpr std::string_view directoryOptionNames[directoryFieldCount] = {
    "--from-directory", "--base", "--scope",         "--filter",
    "--group",          "--bind", "--password-file", "--ca-file"};

using Problem = std::optional<std::string>;
using DirectoryValues = std::optional<std::string>[directoryFieldCount];

// Checks the directory options together and fills options.directory; a problem is returned
// as the usage text's reason.
Problem takeDirectoryOptions(const DirectoryValues& v, BatchOptions& options) {
    // With --apply, the three connection options go to its login whether or not --from-directory
    // is given. options.apply must already be set when this runs.
    if (options.apply) {
        options.apply->login.address.caFile = v[CaFile];
        options.apply->login.bindName = v[Bind];
        options.apply->login.passwordFile = v[PasswordFile];
    }
    if (!v[Uri]) {
        // Without --from-directory, each of its options from --base on is a problem, except that
        // --bind, --password-file and --ca-file are allowed with --apply. --base alone gives
        // "--base braucht --from-directory".
        for (std::size_t i = Base; i < directoryFieldCount; ++i) {
            // The connection options serve --apply as well.
            if (v[i] && options.apply && i >= Bind)
                continue;
            if (v[i])
                return std::string(directoryOptionNames[i]) +
                       (i >= Bind ? " braucht --from-directory oder --apply"
                                  : " braucht --from-directory");
        }
        // Reached only when every option given is allowed, so this catches --password-file with
        // --apply but without --bind.
        if (v[PasswordFile] && !v[Bind])
            return std::string("--password-file braucht --bind");
        return std::nullopt;
    }
    if (!v[Base])
        return std::string("--from-directory braucht --base");
    if (v[PasswordFile] && !v[Bind])
        return std::string("--password-file braucht --bind");
    BatchOptions::Directory d;
    d.login.address.uri = *v[Uri];
    d.login.address.caFile = v[CaFile];
    d.login.bindName = v[Bind];
    d.login.passwordFile = v[PasswordFile];
    d.query.base = *v[Base];
    // No --scope, or "sub", leaves the scope as the query was built; "one" picks OneLevel; any
    // other word is a problem.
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
    // A reference into the result parseArguments returns, so take functions write options straight
    // into it.
    ParsedArguments& parsed;
    std::vector<std::string> positional{};
    bool strength = false;
    bool dryRun = false;
    // Kept apart from resumeList so takeApplyOptions can check --resume and --dry-run against
    // --apply.
    std::optional<std::string> applyUri{};
    std::optional<std::string> resumeList{};
    DirectoryValues directoryValues{};
};

// Text accepts an empty value such as --handout-text=; NonEmptyText turns an empty one into the
// row's missing message.
enum class Takes { Nothing, Text, NonEmptyText };

// One row per option: what it takes, the usage problem when that is missing, and what it does
// with the value (a usage problem, or nothing).
struct OptionRow {
    std::string_view name;
    Takes takes;
    // Also called when a NonEmptyText value is given but empty, as in "--base=".
    std::string (*missing)(std::string_view name);
    // The name passed in is already stripped of any "=value".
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

// --length and --digits: a whole number within its range.
template <const SettingRange& Range> std::string numberMissing(std::string_view name) {
    // Also serves as the out-of-range message, since takeNumber returns it for a non-number and
    // for a number outside Range alike.
    return std::string(name) + " braucht eine ganze Zahl von " + std::to_string(Range.lowest) +
           " bis " + std::to_string(Range.highest);
}
template <int BatchOptions::*Target, const SettingRange& Range>
Problem takeNumber(ParseState& state, std::string_view name, const std::string& value) {
    int n = 0;
    if (!parseInt(value, n) || !Range.holds(n))
        return numberMissing<Range>(name);
    state.parsed.options.*Target = n;
    return std::nullopt;
}

template <bool BatchOptions::*Target>
Problem setOption(ParseState& state, std::string_view, const std::string&) {
    state.parsed.options.*Target = true;
    return std::nullopt;
}
template <bool ParseState::*Target>
Problem setState(ParseState& state, std::string_view, const std::string&) {
    state.*Target = true;
    return std::nullopt;
}
template <std::optional<std::string> BatchOptions::*Target>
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
    // Kept in command-line order as pairs: true for --tick, false for --untick, with the account
    // name.
    state.parsed.options.tickChanges.emplace_back(name == "--tick", value);
    return std::nullopt;
}

using O = BatchOptions;
// Every option but --help and --version, which end the parsing where they stand.
const OptionRow optionTable[] = {
    {"--capital", Takes::Nothing, needsNothing, setOption<&O::capital>},
    {"--replace-list", Takes::Nothing, needsNothing, setOption<&O::replaceList>},
    {"--must-change", Takes::Nothing, needsNothing, setOption<&O::mustChange>},
    {"--dry-run", Takes::Nothing, needsNothing, setState<&ParseState::dryRun>},
    {"--strength", Takes::Nothing, needsNothing, setState<&ParseState::strength>},
    {"--apply", Takes::NonEmptyText, needsValue, keepState<&ParseState::applyUri>},
    {"--resume", Takes::NonEmptyText, needsValue, keepState<&ParseState::resumeList>},
    {"--length", Takes::Text, numberMissing<passwordLength>,
     takeNumber<&O::length, passwordLength>},
    {"--digits", Takes::Text, numberMissing<passwordDigits>,
     takeNumber<&O::digits, passwordDigits>},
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

// A linear search over optionTable. It returns nullptr for a name the table does not hold, which
// readArguments reports as an unknown option.
const OptionRow* findOption(std::string_view name) {
    for (const OptionRow& row : optionTable)
        if (row.name == name)
            return &row;
    return nullptr;
}

// Hands every option to its row and collects the rest as positional arguments. Help and
// Version are set in parsed.action where they stand; a problem ends the reading.
Problem readArguments(const std::vector<std::string>& args, ParseState& state) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy, since an inline value is cut off it below.
        std::string arg = args[i];
        // Anything not starting with "--", such as "-x" or a lone "-", is positional, and so is
        // every argument after "--".
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            state.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        // Split at the first '=': "--length=12" gives the option "--length" and the value "12";
        // later '=' signs stay in the value.
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // Matched after the split, so "--help=x" is help as well; the arguments after it are not
        // read at all.
        if (arg == "--help" || arg == "--version") {
            state.parsed.action =
                arg == "--help" ? ParsedArguments::Help : ParsedArguments::Version;
            return std::nullopt;
        }
        const OptionRow* row = findOption(arg);
        if (row == nullptr)
            return "unbekannte Option " + arg;
        std::string value;
        if (row->takes == Takes::Nothing) {
            // A flag written with '=' is refused, even "--capital=" with an empty value.
            if (inlineValue)
                return arg + " nimmt keinen Wert";
        } else {
            // The next argument becomes the value even when it starts with "--", so "--base
            // --scope" sets the base to "--scope". Advancing i keeps it from being read again.
            if (!inlineValue && i + 1 < args.size())
                inlineValue = args[++i];
            if (!inlineValue || (row->takes == Takes::NonEmptyText && inlineValue->empty()))
                return row->missing(arg);
            value = std::move(*inlineValue);
        }
        if (Problem problem = row->take(state, arg, value))
            return problem;
    }
    return std::nullopt;
}

// --apply with what belongs to it: --resume, --dry-run and the connection options.
Problem takeApplyOptions(const ParseState& state, BatchOptions& options) {
    // Both need --apply; when both are given without it, the message names --dry-run.
    if ((state.dryRun || state.resumeList) && !state.applyUri)
        return std::string(state.dryRun ? "--dry-run" : "--resume") + " braucht --apply";
    // Built before takeDirectoryOptions, which puts the connection options into options.apply.
    if (state.applyUri) {
        BatchOptions::Apply apply;
        apply.login.address.uri = *state.applyUri;
        apply.resume = state.resumeList.has_value();
        apply.dryRun = state.dryRun;
        options.apply = std::move(apply);
    }
    if (Problem problem = takeDirectoryOptions(state.directoryValues, options))
        return problem;
    // With --resume the list comes from its value and no positional argument is allowed, which is
    // why finish skips takeFiles for it.
    if (options.apply && state.resumeList) {
        if (!state.positional.empty())
            return std::string("--resume braucht keine KONTENDATEI");
        if (state.directoryValues[Uri])
            return std::string("--resume und --from-directory schließen sich aus");
        options.apply->listFile = *state.resumeList;
    }
    return std::nullopt;
}

// KONTENDATEI and SKRIPTDATEI (with --apply: LISTE), and the handout options that need them.
Problem takeFiles(const std::vector<std::string>& positional, BatchOptions& options) {
    // --apply takes exactly two: the account file and the list, which goes to apply.listFile
    // instead of scriptFile.
    if (options.apply && positional.size() != 2)
        return std::string("--apply braucht KONTENDATEI und LISTE");
    if (positional.empty())
        return std::string("KONTENDATEI fehlt");
    if (positional.size() > 2)
        return std::string("zu viele Argumente");
    options.accountFile = positional[0];
    if (positional.size() == 2 && options.apply)
        options.apply->listFile = positional[1];
    else if (positional.size() == 2)
        options.scriptFile = positional[1];
    // Any handout option needs a script file unless --apply is given. --handout-text and
    // --handout-no-class-list also need --handout itself, which is checked after.
    const bool handoutDetail = options.handoutText || options.handoutNoClassList;
    // The slips of --apply are the confirmed accounts'.
    if ((options.handoutFile || handoutDetail) && !options.scriptFile && !options.apply)
        return std::string("--handout braucht eine SKRIPTDATEI");
    if (options.handoutText && !options.handoutFile)
        return std::string("--handout-text braucht --handout");
    if (options.handoutNoClassList && !options.handoutFile)
        return std::string("--handout-no-class-list braucht --handout");
    return std::nullopt;
}

// The checks across options, in the order their problems are reported.
Problem finish(ParseState& state) {
    ParsedArguments& parsed = state.parsed;
    // --strength is settled before any other check. Only positional arguments are refused, so
    // options such as --apply given with it raise no problem.
    if (state.strength) {
        if (!state.positional.empty())
            return std::string("--strength braucht keine Datei");
        parsed.action = ParsedArguments::Strength;
        return std::nullopt;
    }
    if (Problem problem = takeApplyOptions(state, parsed.options))
        return problem;
    // Skipped for --resume, which takes no file arguments; options.accountFile is not set here
    // then.
    if (!(parsed.options.apply && parsed.options.apply->resume))
        if (Problem problem = takeFiles(state.positional, parsed.options))
            return problem;
    parsed.action = ParsedArguments::Run;
    return std::nullopt;
}

} // namespace

ParsedArguments parseArguments(const std::vector<std::string>& args) {
    ParsedArguments parsed;
    ParseState state{parsed};
    Problem problem = readArguments(args, state);
    // finish runs only when reading found no problem and left the action at Usage, meaning neither
    // --help nor --version came.
    if (!problem && parsed.action == ParsedArguments::Usage)
        problem = finish(state);
    if (problem) {
        // Usage then carries the reason for the caller to print.
        parsed.action = ParsedArguments::Usage;
        parsed.usageProblem = std::move(*problem);
    }
    return parsed;
}

} // namespace tarvelin
