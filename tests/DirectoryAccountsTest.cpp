// Reading accounts from the directory, on a fake connection: the account file's bytes, the
// paging loop, the filter, the failures' German texts; the password file and the new-file
// write on real files. The real directory is met in tests/directory.

#include "directory/DirectoryAccounts.h"

#include "accounts/Collation.h"
#include "batch/BatchCommand.h"
#include "directory/DirectoryTexts.h"
#include "ldap/LdapFailure.h"
#include "directory/Secret.h"
#include "fault/FaultSupport.h"
#include "platform/Failure.h"
#include "platform/FileTexts.h"
#include "platform/PosixFileSystem.h"
#include "support/FakeDirectory.h"
#include "support/Fakes.h"
#include "support/MemoryFileSystem.h"

#include <deque>
#include <gtest/gtest.h>
#include <ldap.h>
#include <sstream>
#include <sys/stat.h>

namespace tarvelin {
namespace {

using testing::account;
using testing::FakeDirectory;
using testing::MemoryFileSystem;
using testing::readFile;
using testing::ScriptedRandom;
using testing::statOf;
using testing::TempFolder;
using testing::writeFile;

// ---------------------------------------------------------------------------------------------
// The account file's bytes and the paging loop

TEST(DirectoryAccounts, ReadsEveryPageInOrderIntoTabSeparatedCrLfLines) {
    // The fake serves its pages one per request and records every request and the cookie each one
    // sent.
    FakeDirectory directory;
    // The second page holds an entry without attributes, a contact with no sAMAccountName, which
    // is dropped. Backslashes, umlauts and escaped DN specials must be copied byte for byte.
    directory.pages = {
        {account("mmüller", "CN=Max Müller,OU=Lehrer,DC=schule,DC=test"),
         account("a\\b", "CN=A\\2CB,OU=x/y,DC=schule,DC=test")},
        {DirectoryEntry{"CN=Kontakt,DC=schule,DC=test", {}},
         account("zz", "CN=zz,DC=schule,DC=test")},
        {account("Ärger", "CN=\\#Ärger \\+ \\<\\>\\;\\=\\\"q\\\",DC=schule,DC=test")},
    };
    AccountQuery query;
    query.base = "DC=schule,DC=test";
    query.scope = SearchScope::OneLevel;

    const std::string file = readAccountFile(directory, query).file;

    // Lines come out in page order with no sorting. Each is name, tab, DN and CR LF.
    EXPECT_EQ(file, "mmüller\tCN=Max Müller,OU=Lehrer,DC=schule,DC=test\r\n"
                    "a\\b\tCN=A\\2CB,OU=x/y,DC=schule,DC=test\r\n"
                    "zz\tCN=zz,DC=schule,DC=test\r\n"
                    "Ärger\tCN=\\#Ärger \\+ \\<\\>\\;\\=\\\"q\\\",DC=schule,DC=test\r\n");
    // The first request sends an empty cookie. Each later request sends back the cookie the fake
    // announced with the previous page.
    ASSERT_EQ(directory.cookies, (std::vector<std::string>{"", "page2", "page3"}));
    // Every page request repeats the same base, scope and filter. It asks only for sAMAccountName,
    // 1000 entries per page.
    for (const SearchRequest& r : directory.requests) {
        EXPECT_EQ(r.base, query.base);
        EXPECT_EQ(r.scope, SearchScope::OneLevel);
        EXPECT_EQ(r.filter, personsThatAreUsers);
        EXPECT_EQ(r.attributes, std::vector<std::string>{"sAMAccountName"});
        EXPECT_EQ(r.pageSize, 1000);
    }
}

// The AccountQuery fields are base, scope, extra filter and group. An empty result is one request
// and an empty file, not a failure.
TEST(DirectoryAccounts, AnEmptyResultIsAnEmptyFileAfterOneRequest) {
    FakeDirectory directory;
    EXPECT_EQ(readAccountFile(directory, AccountQuery{"DC=x", SearchScope::Subtree, {}, {}}).file,
              "");
    EXPECT_EQ(directory.requests.size(), 1U);
}

// A tab, CR, LF or NUL in a name or DN, or an empty DN, would break the line format. The whole
// read fails with AccountFileLine even though a valid entry came first.
TEST(DirectoryAccounts, NamesOrDnsThatWouldBreakTheirLineAreRefused) {
    const std::vector<DirectoryEntry> cases = {
        account("a\tb", "CN=a,DC=x"), account("a", "CN=a\r,DC=x"), account("a\nb", "CN=a,DC=x"),
        account(std::string("a\0b", 3), "CN=a,DC=x"), account("a", "")};
    for (const DirectoryEntry& entry : cases) {
        FakeDirectory directory;
        directory.pages = {{account("ok", "CN=ok,DC=x"), entry}};
        try {
            readAccountFile(directory, AccountQuery{"DC=x", SearchScope::Subtree, {}, {}});
            ADD_FAILURE() << "accepted " << entry.dn;
        } catch (const Failure& f) {
            EXPECT_EQ(f.code(), FailureCode::AccountFileLine);
            EXPECT_NE(f.message().find("Steuerzeichen"), std::string::npos);
        }
    }
}

// The fake is told to fail at call 2, after the first page has been read. The Failure must reach
// the caller with its code unchanged.
TEST(DirectoryAccounts, AFailureOnALaterPageIsPassedOnAsItCame) {
    FakeDirectory directory;
    directory.pages = {{account("a", "CN=a,DC=x")}, {account("b", "CN=b,DC=x")}};
    directory.failOnCall = Failure(FailureCode::DirectoryUnreachable, "weg");
    directory.failAt = 2;
    try {
        readAccountFile(directory, AccountQuery{"DC=x", SearchScope::Subtree, {}, {}});
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), FailureCode::DirectoryUnreachable);
    }
}

// A name the account file cannot carry exactly is left out with a notice naming its DN; one it
// carries (inner blanks, umlauts, a no-break space, which the import does not trim) is kept.
TEST(DirectoryAccounts, NamesTheImportWouldChangeAreLeftOutWithTheirDn) {
    // These are the library's own reason texts, so the notices below are built from them.
    const std::string_view edge = texts::nameReasonBlankAtEdge;
    const std::string_view control = texts::nameReasonControl;
    const std::string_view bom = texts::nameReasonByteOrderMark;
    struct Case {
        std::string name;
        std::optional<std::string_view> reason;
    };
    // Leading or trailing blanks and tabs count as edge. Inner control bytes and DEL count as
    // control. A trailing 0x1f is reported as edge, so the edge check wins. A BOM anywhere counts
    // as bom. Inner blanks, umlauts, a no-break space and a tilde are kept.
    const std::vector<Case> cases = {
        {" lead", edge},
        {"trail ", edge},
        {"\ttab", edge},
        {"tab\t", edge},
        {"a\x01"
         "b",
         control},
        {"a\x1f"
         "z",
         control},
        {"end\x1f", edge},
        {"del\x7f", control},
        {"\xef\xbb\xbf"
         "bom",
         bom},
        {"mid\xef\xbb\xbf"
         "dle",
         bom},
        {"in ner", std::nullopt},
        {"Jürgen", std::nullopt},
        {"\xc2\xa0nbsp", std::nullopt},
        {"~", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // unrepresentableName returns the reason text, or nullopt when the name can be carried
        // unchanged.
        EXPECT_EQ(unrepresentableName(c.name), c.reason);
        FakeDirectory directory;
        const std::string dn = "CN=Odd,OU=Seltsam,DC=x";
        directory.pages = {{account("ok", "CN=ok,DC=x"), account(c.name, dn)}};
        const DirectoryRead read =
            readAccountFile(directory, AccountQuery{"DC=x", SearchScope::Subtree, {}, {}});
        const std::vector<std::string> notices = readNotices(read);
        // The left-out account disappears from the file but its DN goes into leftOut. The notices
        // are one line naming the DN and reason, then a count line.
        if (c.reason) {
            EXPECT_EQ(read.file, "ok\tCN=ok,DC=x\r\n");
            ASSERT_EQ(read.leftOut.size(), 1U);
            EXPECT_EQ(read.leftOut[0].dn, dn);
            ASSERT_EQ(notices.size(), 2U);
            EXPECT_EQ(notices[0],
                      "Konto " + dn + " ausgelassen: sein Anmeldename (sAMAccountName) " +
                          std::string(*c.reason) + " und käme in Liste und Zetteln verändert an");
            EXPECT_EQ(notices[1], "1 Konto wegen seines Anmeldenamens ausgelassen");
        } else {
            // A kept name appears in its line exactly as the directory sent it.
            EXPECT_EQ(read.file, "ok\tCN=ok,DC=x\r\n" + c.name + "\t" + dn + "\r\n");
            EXPECT_TRUE(read.leftOut.empty());
            EXPECT_TRUE(notices.empty());
        }
    }
}

// Two names are left out, across two pages, and the contact has no name at all.
TEST(DirectoryAccounts, EveryEntryLeftOutIsNamedAndCounted) {
    FakeDirectory directory;
    directory.pages = {{account(" a", "CN=a,DC=x"), account("b", "CN=b,DC=x")},
                       {account("c\x02", "CN=c,DC=x"), DirectoryEntry{"CN=Kontakt,DC=x", {}}}};
    const DirectoryRead read =
        readAccountFile(directory, AccountQuery{"DC=x", SearchScope::Subtree, {}, {}});
    // Only b survives: " a" has an edge blank, "c\x02" a control byte, and the contact has no
    // name.
    EXPECT_EQ(read.file, "b\tCN=b,DC=x\r\n");
    const std::vector<std::string> notices = readNotices(read);
    ASSERT_EQ(notices.size(), 3U);
    EXPECT_NE(notices[0].find("CN=a,DC=x"), std::string::npos);
    EXPECT_NE(notices[1].find("CN=c,DC=x"), std::string::npos);
    // The contact without a logon name is left out silently, as before.
    EXPECT_EQ(notices[2], "2 Konten wegen ihres Anmeldenamens ausgelassen");
}

// A server that pages forever is stopped at the first page that announces another and brings
// no entry not seen before; the last page (no cookie) may bring anything.
TEST(DirectoryAccounts, PagingThatWouldNeverEndIsRefused) {
    // Every case checks both the outcome and how many requests were made before the read stopped.
    const auto a = account("a", "CN=a,DC=x");
    const auto b = account("b", "CN=b,DC=x");
    const auto c = account("c", "CN=c,DC=x");
    struct Case {
        const char* what;
        std::deque<std::vector<DirectoryEntry>> pages;
        std::deque<std::string> cookies;
        std::size_t requests; // until the end or the refusal
        bool refused;
        bool repeatedCookie;
    };
    // A page with a cookie that brings no unseen entry stops the read on that page. repeatedCookie
    // picks the message variant for a cookie seen before. A reused cookie with new entries is
    // accepted, as is a repeat on the last, cookie-less page.
    const std::vector<Case> cases = {
        {"same cookie, same entry", {{a}, {a}, {c}}, {"k", "k", ""}, 2, true, true},
        {"an earlier cookie, old entries",
         {{a}, {b}, {a, b}, {c}},
         {"k1", "k2", "k1", ""},
         3,
         true,
         true},
        // Samba's way: one cookie for every page of the search, each page new entries.
        {"same cookie, new entries", {{a}, {b}, {c}}, {"k", "k", ""}, 3, false, false},
        {"same entries, new cookie", {{a, b}, {b, a}, {c}}, {"k1", "k2", ""}, 2, true, false},
        {"empty page with a cookie", {{a}, {}, {c}}, {"k1", "k2", ""}, 2, true, false},
        {"one new among old", {{a, b}, {b, c}, {}}, {"k1", "k2", ""}, 3, false, false},
        {"last page repeats", {{a}, {a}}, {"k1", ""}, 2, false, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        FakeDirectory directory;
        directory.pages = t.pages;
        // scriptedCookies replaces the fake's own cookies, so each page announces the cookie
        // listed for it and "" ends the search.
        directory.scriptedCookies = t.cookies;
        try {
            readAccountFile(directory, AccountQuery{"DC=x", SearchScope::Subtree, {}, {}});
            EXPECT_FALSE(t.refused);
        } catch (const Failure& f) {
            EXPECT_TRUE(t.refused);
            EXPECT_EQ(f.code(), FailureCode::DirectoryPaging);
            // The message comes from directoryPagingBroken with the base and the repeated-cookie
            // flag, and it says no file was written.
            EXPECT_EQ(f.message(), texts::directoryPagingBroken("DC=x", t.repeatedCookie));
            EXPECT_NE(f.message().find("keine Datei geschrieben"), std::string::npos);
        }
        // A refused read makes no request after the offending page.
        EXPECT_EQ(directory.requests.size(), t.requests);
    }
}

// References are summed over all pages, 2 + 3 = 5, and reported as one notice in the plural.
TEST(DirectoryAccounts, ReferencesOfEveryPageAreCountedAndReported) {
    FakeDirectory directory;
    directory.pages = {{account("a", "CN=a,DC=x")}, {account("b", "CN=b,DC=x")}};
    directory.references = {2, 3};
    const DirectoryRead read =
        readAccountFile(directory, AccountQuery{"DC=x", SearchScope::Subtree, {}, {}});
    EXPECT_EQ(read.referencesNotFollowed, 5U);
    EXPECT_EQ(readNotices(read),
              std::vector<std::string>{
                  "5 Verweise des Verzeichnisses (Referrals) nicht verfolgt; Konten dort wurden "
                  "nicht gelesen"});
    // The fake is reused with a single empty page and one reference, to check the singular
    // wording.
    directory.pages = {{}};
    directory.references = {1};
    EXPECT_EQ(
        readNotices(readAccountFile(directory, AccountQuery{"DC=x", SearchScope::Subtree, {}, {}})),
        std::vector<std::string>{"1 Verweis des Verzeichnisses (Referral) nicht verfolgt; "
                                 "Konten dort wurden nicht gelesen"});
}

// ---------------------------------------------------------------------------------------------
// The filter

TEST(DirectoryFilter, TheOperatorsFilterAndTheGroupNarrowThePersonsThatAreUsers) {
    // No filter and no group give (&users). An operator filter is wrapped in parentheses if it
    // lacks them. A group adds memberOf with the Active Directory in-chain rule, which also
    // matches nested membership.
    struct Case {
        std::optional<std::string> filter;
        std::optional<std::string> group;
        std::string expected;
    };
    const std::string users = "(objectCategory=person)(objectClass=user)";
    const std::vector<Case> cases = {
        {{}, {}, "(&" + users + ")"},
        {"(department=Kunst)", {}, "(&(&" + users + ")(department=Kunst))"},
        {"department=Kunst", {}, "(&(&" + users + ")(department=Kunst))"},
        {"(|(a=1)(b=2))", {}, "(&(&" + users + ")(|(a=1)(b=2)))"},
        {{},
         "CN=Klasse (5*),OU=Grp\\2C x,DC=t",
         "(&(&" + users +
             ")(memberOf:1.2.840.113556.1.4.1941:=CN=Klasse \\285\\2a\\29,OU=Grp\\5c2C x,DC=t))"},
        {"(sn=A*)", "CN=G,DC=t",
         "(&(&" + users + ")(sn=A*)(memberOf:1.2.840.113556.1.4.1941:=CN=G,DC=t))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accountFilter(AccountQuery{"DC=t", SearchScope::Subtree, c.filter, c.group}),
                  c.expected);
}

// Only *, (, ), backslash and NUL are escaped, each as a backslash and two lower-case hex digits.
// UTF-8 and DN specials such as comma or plus pass unchanged.
TEST(DirectoryFilter, EscapesTheFiveSpecialBytesAndKeepsEverythingElse) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"a*b(c)d\\e", "a\\2ab\\28c\\29d\\5ce"},
        {std::string("n\0l", 3), "n\\00l"},
        {"Müller/Ä,#+=<>;\"", "Müller/Ä,#+=<>;\""},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(escapeFilterValue(in), out);
}

// ---------------------------------------------------------------------------------------------
// The library's answers as the operator reads them

TEST(DirectoryFailures, EachAnswerGetsItsCodeAndGermanTextWithTheDiagnostic) {
    struct Case {
        LdapStep step;
        int rc;
        std::string diagnostic;
        FailureCode code;
        std::string textPart;
    };
    // The code depends on both step and diagnostic. LDAP_CONNECT_ERROR becomes host name,
    // untrusted or unencrypted depending on the TLS text and the step. With an empty diagnostic, a
    // filter error quotes the library's "Bad search filter" instead.
    const std::vector<Case> cases = {
        {LdapStep::BindSimple, LDAP_INVALID_CREDENTIALS, "80090308: LdapErr: data 52e",
         FailureCode::DirectoryCredentials,
         "Anmeldung als admin@T.TEST abgelehnt: Name oder Passwort falsch (Verzeichnis: "
         "80090308: LdapErr: data 52e)"},
        {LdapStep::Connect, LDAP_SERVER_DOWN, "", FailureCode::DirectoryUnreachable,
         "Das Verzeichnis ldaps://dc.t.test ist nicht erreichbar"},
        {LdapStep::Connect, LDAP_CONNECT_ERROR,
         "TLS: hostname does not match CN in peer certificate", FailureCode::DirectoryHostName,
         "nennt nicht den Rechner der Adresse ldaps://dc.t.test"},
        {LdapStep::Connect, LDAP_CONNECT_ERROR,
         "TLS: hostname (::ffff:127.0.0.2) does not match common name in certificate (dc.t)",
         FailureCode::DirectoryHostName, "nennt nicht den Rechner"},
        {LdapStep::Connect, LDAP_CONNECT_ERROR, "TLS: peer cert untrusted or revoked (0x42)",
         FailureCode::DirectoryUntrusted, "wird nicht vertraut"},
        {LdapStep::StartTls, LDAP_CONNECT_ERROR, "TLS: peer cert untrusted or revoked (0x42)",
         FailureCode::DirectoryUntrusted, "wird nicht vertraut"},
        {LdapStep::StartTls, LDAP_PROTOCOL_ERROR, "", FailureCode::DirectoryUnencrypted,
         "keine verschlüsselte Verbindung"},
        {LdapStep::StartTls, LDAP_CONNECT_ERROR, "", FailureCode::DirectoryUnencrypted,
         "keine verschlüsselte Verbindung"},
        {LdapStep::BindKerberos, LDAP_LOCAL_ERROR, "SASL(-1): No Kerberos credentials available",
         FailureCode::DirectoryKerberos, "Kerberos fehlgeschlagen"},
        {LdapStep::Search, LDAP_NO_SUCH_OBJECT, "0000208D: NameErr",
         FailureCode::DirectoryNoSuchBase,
         "Die Suchbasis OU=Fehlt,DC=t gibt es im Verzeichnis nicht (Verzeichnis: 0000208D: "
         "NameErr)"},
        {LdapStep::Search, LDAP_FILTER_ERROR, "", FailureCode::DirectoryFilter,
         "Der Suchfilter (&(cn=x) ist ungültig; bitte den zusätzlichen Filter prüfen "
         "(Verzeichnis: Bad search filter)"},
        {LdapStep::Search, LDAP_INAPPROPRIATE_MATCHING, "", FailureCode::DirectoryFilter,
         "Der Suchfilter (&(cn=x) ist ungültig"},
        {LdapStep::Search, LDAP_INVALID_DN_SYNTAX, "00002032: ldb_search: invalid basedn",
         FailureCode::DirectoryNoSuchBase,
         "Die Suchbasis OU=Fehlt,DC=t ist kein gültiger DN (erwartet wie "
         "OU=Schüler,DC=schule,DC=example) (Verzeichnis: 00002032: ldb_search: invalid basedn)"},
        {LdapStep::Search, LDAP_OPERATIONS_ERROR,
         "00002020: Indexed and full searches both failed!", FailureCode::DirectoryOther,
         "Verzeichnisfehler: "},
        {LdapStep::Search, LDAP_SERVER_DOWN, "", FailureCode::DirectoryUnreachable,
         "nicht erreichbar"},
    };
    // From the messages, the fields are address, bind name, search base, extra filter, CA file and
    // where that CA file came from.
    const LdapContext context{"ldaps://dc.t.test", "admin@T.TEST", "OU=Fehlt,DC=t",
                              "(&(cn=x)",          "/etc/ca.pem",  CaOrigin::Given};
    for (const Case& c : cases) {
        const Failure f = ldapFailure(c.step, c.rc, c.diagnostic, context);
        EXPECT_EQ(f.code(), c.code) << c.textPart;
        EXPECT_NE(f.message().find(c.textPart), std::string::npos) << f.message();
    }
}

// An untrusted chain names the CA file that was trusted and where it came from, and never a
// command-line option: the window shows the same text.
TEST(DirectoryFailures, AnUntrustedChainNamesTheCaFileThatCountedAndNoOption) {
    struct Case {
        std::string caFile;
        CaOrigin origin;
        std::string text;
    };
    const std::string start =
        "Dem Zertifikat des Verzeichnisses ldaps://dc.t.test wird nicht vertraut";
    const std::string advice =
        "; die CA-Datei der CA angeben, die es ausgestellt hat (Verzeichnis: "
        "TLS: peer cert untrusted or revoked (0x42))";
    // Given names just the file. Configuration also names the LDAP settings it was read from. None
    // leaves out the CA clause.
    const std::vector<Case> cases = {
        {"/etc/ca.pem", CaOrigin::Given,
         start + ": die CA-Datei /etc/ca.pem führt nicht zu ihm" + advice},
        {"/etc/ca.pem", CaOrigin::Configuration,
         start +
             ": die CA-Datei /etc/ca.pem der LDAP-Konfiguration (TLS_CACERT oder "
             "LDAPTLS_CACERT) führt nicht zu ihm" +
             advice},
        {"", CaOrigin::None, start + advice},
    };
    for (const Case& c : cases) {
        const LdapContext context{"ldaps://dc.t.test", "", "", "", c.caFile, c.origin};
        const Failure f = ldapFailure(LdapStep::Connect, LDAP_CONNECT_ERROR,
                                      "TLS: peer cert untrusted or revoked (0x42)", context);
        EXPECT_EQ(f.code(), FailureCode::DirectoryUntrusted);
        EXPECT_EQ(f.message(), c.text);
        // No "--" may appear, because the same text is shown in the window, where no options
        // exist.
        EXPECT_EQ(f.message().find("--"), std::string::npos) << f.message();
    }
}

// ---------------------------------------------------------------------------------------------
// Writing the account file

TEST(DirectoryAccountFile, ANewFileIsCreatedAndAnExistingOneRewritten) {
    // The fake counts its calls: a new path is created once, and an existing one is replaced.
    MemoryFileSystem files;
    writeAccountFile(files, "/k/neu.txt", "a\tCN=a\r\n");
    EXPECT_EQ(files.bytes("/k/neu.txt"), "a\tCN=a\r\n");
    EXPECT_EQ(files.createCalls, 1);
    EXPECT_EQ(files.replaceCalls, 0);

    files.put("/k/alt.txt", "old content that is longer");
    writeAccountFile(files, "/k/alt.txt", "b\tCN=b\r\n");
    // The old content was longer, so an exact match shows no tail of it remains.
    EXPECT_EQ(files.bytes("/k/alt.txt"), "b\tCN=b\r\n");
    EXPECT_EQ(files.replaceCalls, 1);
}

// This runs on a real temporary folder. names() lists what is in it, sorted, so tests can see that
// no stray file was left behind.
class PosixCreateContent : public ::testing::Test {
protected:
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    TempFolder dir;
    PosixFileSystem files;
};

TEST_F(PosixCreateContent, TheNewFileGetsTheUmasksModeAndAllItsBytes) {
    // 0644 is 0666 with the umask's 022 removed. The old umask is restored at once so later tests
    // are unaffected.
    const mode_t old = ::umask(022);
    const std::string path = dir / "konten.txt";
    files.createContent(path, "a\tCN=ä\r\n");
    ::umask(old);
    EXPECT_EQ(readFile(path), "a\tCN=ä\r\n");
    EXPECT_EQ(statOf(path).st_mode & 07777, 0644U);
    // The folder holds only the new file, so no temporary file was left behind.
    EXPECT_EQ(names(), std::vector<std::string>{"konten.txt"});
}

// An existing file, a dangling link and a link to an existing file are all refused. Through
// link.txt, ziel.txt must not be created, and vorhanden.txt keeps its bytes.
TEST_F(PosixCreateContent, NothingAtTheNameIsOverwrittenOrFollowed) {
    writeFile(dir / "vorhanden.txt", "alt");
    ASSERT_EQ(::symlink("ziel.txt", (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(::symlink("vorhanden.txt", (dir / "link2.txt").c_str()), 0);
    for (const char* name : {"vorhanden.txt", "link.txt", "link2.txt"}) {
        try {
            files.createContent(dir / name, "neu");
            ADD_FAILURE() << name;
        } catch (const Failure& f) {
            EXPECT_EQ(f.code(), FailureCode::FileCreate);
            EXPECT_EQ(f.message(), texts::fileCannotBeCreated(dir / name));
        }
    }
    EXPECT_EQ(readFile(dir / "vorhanden.txt"), "alt");
    EXPECT_EQ(names(), (std::vector<std::string>{"link.txt", "link2.txt", "vorhanden.txt"}));
}

// ---------------------------------------------------------------------------------------------
// The password file

TEST(PasswordFile, TheFirstLineOfAFileOnlyItsOwnerMayReadIsThePassword) {
    TempFolder dir;
    // Only the first line counts, without its LF or CR LF. A file with no line end is taken whole,
    // and non-ASCII bytes are kept.
    const std::vector<std::pair<std::string, std::string>> good = {{"geheim\n", "geheim"},
                                                                   {"geheim\r\nzweite\n", "geheim"},
                                                                   {"ohne Ende", "ohne Ende"},
                                                                   {"Ünïcødé pw\n", "Ünïcødé pw"}};
    for (const auto& [bytes, password] : good) {
        writeFile(dir / "pw", bytes, 0600);
        ::chmod((dir / "pw").c_str(), 0600);
        const Secret s = readPasswordFile(dir / "pw");
        EXPECT_EQ(s.view(), password);
    }
}

TEST(PasswordFile, RefusedWhenOthersMayReadItWhenEmptyOrNoRegularFile) {
    TempFolder dir;
    struct Case {
        std::string bytes;
        mode_t mode;
        std::string textPart;
    };
    // Group read, other read and group write are each refused with a chmod 600 hint. An empty
    // first line counts as empty even when later lines hold text.
    const std::vector<Case> cases = {
        {"geheim\n", 0640, "chmod 600"},
        {"geheim\n", 0604, "chmod 600"},
        {"geheim\n", 0620, "chmod 600"},
        {"\nzweite\n", 0600, "leer"},
        {"", 0600, "leer"},
    };
    for (const Case& c : cases) {
        writeFile(dir / "pw", c.bytes, c.mode);
        ::chmod((dir / "pw").c_str(), c.mode);
        try {
            readPasswordFile(dir / "pw");
            ADD_FAILURE() << std::oct << c.mode;
        } catch (const Failure& f) {
            EXPECT_EQ(f.code(), FailureCode::PasswordSource);
            EXPECT_NE(f.message().find(c.textPart), std::string::npos) << f.message();
        }
    }
    // A missing path and a directory both get the same "unusable" text.
    for (const std::string& path : {std::string(dir / "fehlt"), std::string(dir.path())}) {
        try {
            readPasswordFile(path);
            ADD_FAILURE() << path;
        } catch (const Failure& f) {
            EXPECT_EQ(f.message(), texts::passwordFileUnusable(path));
        }
    }
}

// Moving a Secret keeps its buffer pointer and leaves the source empty. wipe() zeroes the bytes,
// which the test reads through the kept pointer.
TEST(PasswordFile, ASecretIsWipedAndKeepsItsBufferWhenMoved) {
    Secret a;
    for (const char c : std::string("geheim"))
        a.push(c);
    const char* buffer = a.view().data();
    Secret b(std::move(a));
    EXPECT_EQ(b.view().data(), buffer);
    EXPECT_TRUE(a.empty());
    b.wipe();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(std::string(buffer, 6), std::string(6, '\0'));
}

// ---------------------------------------------------------------------------------------------
// tarvelin-batch --from-directory on the fake directory

class BatchFromDirectory : public ::testing::Test {
protected:
    // The command gets in-memory files, scripted randomness, bytewise collation and an exceptions
    // path. The opener records each login and then either throws openFailure or returns a fake
    // directory serving pages.
    BatchFromDirectory()
        : command(files, random, collation, "/bin/ausnahmen.txt") {
        files.put("/bin/ausnahmen.txt", "administrator\r\n");
        command.setDirectoryOpener([this](const DirectoryLogin& login) {
            logins.push_back(login);
            if (openFailure)
                throw *openFailure;
            auto d = std::make_unique<FakeDirectory>();
            d->pages = pages;
            return d;
        });
    }
    // Both streams are cleared so each call's output stands alone. The result is the command's
    // exit status.
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return command.main(args, out, err);
    }

    MemoryFileSystem files;
    ScriptedRandom random;
    Collation collation = Collation::bytewise();
    BatchCommand command;
    std::deque<std::vector<DirectoryEntry>> pages;
    std::optional<Failure> openFailure;
    std::vector<DirectoryLogin> logins;
    std::ostringstream out;
    std::ostringstream err;
};

// The directory result is created as a new file and then sorted by the import. Administrator stays
// unticked because of the exceptions. The options must arrive unchanged in the single login.
TEST_F(BatchFromDirectory, WritesTheAccountFileAndGoesOnWithIt) {
    pages = {{account("zora", "CN=Zora,OU=S,DC=t"),
              account("Administrator", "CN=Administrator,CN=Users,DC=t")},
             {account("anna", "CN=Anna,OU=S,DC=t")}};
    ASSERT_EQ(run({"--from-directory", "ldaps://dc.t", "--base", "DC=t", "--scope", "one", "--bind",
                   "admin@T", "--password-file", "/pw", "--ca-file", "/ca.pem", "/k.txt"}),
              BatchCommand::Success)
        << err.str();
    // The import then sorts the file, as it does with every account file.
    EXPECT_EQ(files.bytes("/k.txt"), "Administrator\tCN=Administrator,CN=Users,DC=t\r\n"
                                     "anna\tCN=Anna,OU=S,DC=t\r\n"
                                     "zora\tCN=Zora,OU=S,DC=t\r\n");
    // One create call shows the account file was new and written only once, with the sorted bytes.
    EXPECT_EQ(files.createCalls, 1);
    EXPECT_EQ(out.str(), " \tAdministrator\nx\tanna\nx\tzora\n");
    ASSERT_EQ(logins.size(), 1U);
    EXPECT_EQ(logins[0].address.uri, "ldaps://dc.t");
    EXPECT_EQ(logins[0].address.caFile, "/ca.pem");
    EXPECT_EQ(logins[0].bindName, "admin@T");
    EXPECT_EQ(logins[0].passwordFile, "/pw");
}

// When opening fails, the message goes to stderr with a newline and the status is Failed. Neither
// the account file nor the script exists afterwards.
TEST_F(BatchFromDirectory, ADirectoryFailureExitsWithOneAndWritesNothing) {
    openFailure = Failure(FailureCode::DirectoryCredentials,
                          texts::directoryWrongCredentials("admin@T", "data 52e"));
    EXPECT_EQ(run({"--from-directory", "ldaps://dc.t", "--base", "DC=t", "--bind", "admin@T",
                   "--password-file", "/pw", "/k.txt", "/s.vbs"}),
              BatchCommand::Failed);
    EXPECT_EQ(err.str(), "Anmeldung als admin@T abgelehnt: Name oder Passwort falsch "
                         "(Verzeichnis: data 52e)\n");
    EXPECT_FALSE(files.exists("/k.txt"));
    EXPECT_FALSE(files.exists("/s.vbs"));
    EXPECT_EQ(out.str(), "");
}

// The --name=value forms work as well. Without --bind, the bind name, password file and CA file
// all stay empty.
TEST_F(BatchFromDirectory, WithoutBindNameTheLoginIsKerberos) {
    pages = {{account("a", "CN=a,DC=t")}};
    ASSERT_EQ(run({"--from-directory=ldap://dc.t", "--base=DC=t", "/k.txt"}), 0) << err.str();
    ASSERT_EQ(logins.size(), 1U);
    EXPECT_FALSE(logins[0].bindName);
    EXPECT_FALSE(logins[0].passwordFile);
    EXPECT_FALSE(logins[0].address.caFile);
}

// Each case is a usage error whose stderr starts with "tarvelin-batch: " and the problem. The
// directory is never opened and no file is written.
TEST_F(BatchFromDirectory, OptionsThatDoNotFitTogetherAreUsageErrors) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--from-directory", "ldaps://d", "/k.txt"}, "--from-directory braucht --base"},
        {{"--base", "DC=t", "/k.txt"}, "--base braucht --from-directory"},
        {{"--group", "CN=g", "/k.txt"}, "--group braucht --from-directory"},
        {{"--from-directory", "ldaps://d", "--base", "DC=t", "--scope", "base", "/k.txt"},
         "--scope nimmt sub oder one"},
        {{"--from-directory", "ldaps://d", "--base", "DC=t", "--password-file", "/pw", "/k.txt"},
         "--password-file braucht --bind"},
        {{"--from-directory", "ldaps://d", "--base", "DC=t", "--filter"},
         "--filter braucht einen Wert"},
        {{"--from-directory", "ldaps://d", "--base", "DC=t"}, "KONTENDATEI fehlt"},
    };
    for (const auto& [args, problem] : cases) {
        EXPECT_EQ(run(args), BatchCommand::UsageError) << problem;
        // rfind from position 0 matches only at the start, so this checks a prefix. More usage
        // text may follow it.
        EXPECT_EQ(err.str().rfind("tarvelin-batch: " + problem + "\n", 0), 0U) << err.str();
        // logins is never cleared between cases, so this shows that no case so far has opened the
        // directory.
        EXPECT_TRUE(logins.empty());
        EXPECT_FALSE(files.exists("/k.txt"));
    }
}

} // namespace
} // namespace tarvelin
