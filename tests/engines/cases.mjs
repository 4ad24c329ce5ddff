// The account files both engine tests export through the real tarvelin-batch, and what every
// script made from them must hand its engine. Each account states by hand the bytes its DN
// must have in the script (after the 255-byte cut, the trim, the ";" cut and the "/" escape),
// so the expectation does not come from the code under test.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

// Bytes from pieces: strings are UTF-8, arrays are raw bytes.
export function bytes(...pieces) {
    return Buffer.concat(pieces.map((p) => (Array.isArray(p) ? Buffer.from(p) : Buffer.from(p, 'utf8'))));
}

// An account line: logon, separator, DN field; `dn` is the DN as the script must carry it.
function account(logon, field, dn, separator = ';') {
    return { logon, line: bytes(logon, separator, field), dn: Buffer.isBuffer(dn) ? dn : bytes(dn) };
}

const umlauts125 = 'ü'.repeat(125); // 250 bytes

// vbscriptUtf16: the file is UTF-8 and its script holds text beyond ASCII, so the VBScript must
// be UTF-16LE behind its byte-order mark; every other file's VBScript keeps the file's bytes.
export const accountFiles = [
    {
        name: 'ascii-quotes',
        accounts: [
            account('k01', 'CN=Bea "B" Schulz,OU=Staff,DC=beispiel', 'CN=Bea "B" Schulz,OU=Staff,DC=beispiel'),
            account('k02', `CN=O'Brien,OU=Staff,DC=beispiel`, `CN=O'Brien,OU=Staff,DC=beispiel`),
            account('k03', 'CN="""a""b",OU=x', 'CN="""a""b",OU=x'),
            account('k04', `CN=''' '',OU=x`, `CN=''' '',OU=x`),
            account('k05', 'CN=$env:PATH `$(whoami) `"x,OU=x', 'CN=$env:PATH `$(whoami) `"x,OU=x'),
            account('k06', `CN=100% & Co #1 'x',OU=a&b,DC=c#d`, `CN=100% & Co #1 'x',OU=a&b,DC=c#d`),
            account('k07', 'CN=%s%s%%d,OU=%1', 'CN=%s%s%%d,OU=%1', '\t'),
            account('k08', `CN=x") : WScript.Quit : x=("',OU=y`, `CN=x") : WScript.Quit : x=("',OU=y`),
        ],
    },
    {
        // U+2018..U+201F: the first four end a PowerShell literal, the rest are plain letters.
        name: 'typographic-quotes-utf8',
        vbscriptUtf16: true,
        accounts: [
            account('k11', 'CN=‘a’b‚c‛d“e”f„g‟h,OU=x', 'CN=‘a’b‚c‛d“e”f„g‟h,OU=x'),
            account('k12', 'CN=’’’,OU=x', 'CN=’’’,OU=x'),
            account('k13', '‘CN=x’', '‘CN=x’'),
            account('k14', `CN='’'‘,OU=x`, `CN='’'‘,OU=x`),
        ],
    },
    {
        // The same quotes as Windows-1252 bytes, with umlauts and the bytes that code page
        // leaves undefined.
        name: 'windows-1252',
        accounts: [
            account('k21', bytes('CN=', [0x91], 'a', [0x92], 'b', [0x82], 'c', [0x93, 0x94, 0x84], ',OU=x'),
                bytes('CN=', [0x91], 'a', [0x92], 'b', [0x82], 'c', [0x93, 0x94, 0x84], ',OU=x')),
            account('k22', bytes('CN=M', [0xfc], 'ller ', [0xc4, 0xd6, 0xdf], ',OU=B', [0xfc], 'ro'),
                bytes('CN=M', [0xfc], 'ller ', [0xc4, 0xd6, 0xdf], ',OU=B', [0xfc], 'ro')),
            account('k23', bytes('CN=', [0x92, 0x92], "'", [0x80], ',OU=x'),
                bytes('CN=', [0x92, 0x92], "'", [0x80], ',OU=x')),
        ],
    },
    {
        // The bytes Windows-1252 leaves undefined: the VBScript carries them as they are, the
        // PowerShell export refuses them (they have no UTF-8 form to quote).
        name: 'windows-1252-undefined',
        vbscriptOnly: true,
        accounts: [
            account('k24', bytes('CN=', [0x92, 0x92], "'", [0x81, 0x8d, 0x8f, 0x90, 0x9d, 0x80], ',OU=x'),
                bytes('CN=', [0x92, 0x92], "'", [0x81, 0x8d, 0x8f, 0x90, 0x9d, 0x80], ',OU=x')),
        ],
    },
    {
        name: 'slashes',
        vbscriptUtf16: true,
        accounts: [
            account('k31', 'CN=Vertrieb/Nord,OU=x', 'CN=Vertrieb\\/Nord,OU=x'),
            account('k32', 'CN=a\\/b,OU=x', 'CN=a\\/b,OU=x'),
            account('k33', 'CN=a\\\\/b,OU=x', 'CN=a\\\\\\/b,OU=x'),
            account('k34', '/CN=//,OU=x/', '\\/CN=\\/\\/,OU=x\\/'),
            account('k35', 'CN=Müller/Vertrieb,OU=x', 'CN=Müller\\/Vertrieb,OU=x'),
        ],
    },
    {
        name: 'umlauts-utf8',
        vbscriptUtf16: true,
        accounts: [
            account('k41', 'CN=Müller Größe Ärger,OU=Büro,DC=beispiel', 'CN=Müller Größe Ärger,OU=Büro,DC=beispiel'),
            account('k42', 'CN=€ 5 ß 😀 ẞ,OU=x', 'CN=€ 5 ß 😀 ẞ,OU=x'),
        ],
    },
    {
        // Control bytes inside stay (a TAB too, after the first one, which is the separator);
        // those at either end are trimmed with the blanks. The ";" cuts the DN, blanks right
        // before it stay.
        name: 'control-bytes-and-cuts',
        accounts: [
            account('k51', bytes('CN=a', [0x01], 'b', [0x1f], 'c', [0x7f], 'd\te', [0x1b], '[0m,OU=x'),
                bytes('CN=a', [0x01], 'b', [0x1f], 'c', [0x7f], 'd\te', [0x1b], '[0m,OU=x'), '\t'),
            account('k52', bytes([0x02], ' CN=trim', [0x03], 'x ', [0x04]), bytes('CN=trim', [0x03], 'x')),
            account('k53', 'CN=a;b,OU=x', 'CN=a'),
            account('k54', 'CN=x ;y', 'CN=x '),
            account('k55', ';CN=weg', ''),
            account('k56', 'CN=t;ab', 'CN=t', '\t'),
            account('k57', `CN=O'B;rien'`, `CN=O'B`),
        ],
    },
    {
        // A UTF-8 line beside a Windows-1252 one: the file as a whole is not UTF-8.
        name: 'mixed-encodings',
        accounts: [
            account('k61', 'CN=Jürgen ’x’,OU=x', 'CN=Jürgen ’x’,OU=x'),
            account('k62', bytes('CN=J', [0xfc], 'rgen ', [0x92], ',OU=x'), bytes('CN=J', [0xfc], 'rgen ', [0x92], ',OU=x')),
        ],
    },
    {
        // At most 255 bytes of the DN field are kept, even inside a UTF-8 character; the "/"
        // escape comes after the cut.
        name: 'cut-at-255-bytes',
        vbscriptUtf16: true,
        accounts: [
            account('k71', 'CN=' + umlauts125 + 'xäx', bytes('CN=' + umlauts125 + 'x', [0xc3])),
            account('k72', 'CN=' + 'x'.repeat(250) + '€x', bytes('CN=' + 'x'.repeat(250), [0xe2, 0x82])),
            account('k73', 'CN=' + 'a'.repeat(250) + '’b', bytes('CN=' + 'a'.repeat(250), [0xe2, 0x80])),
            account('k74', 'CN=' + '/'.repeat(260), 'CN=' + '\\/'.repeat(252)),
        ],
    },
];

// The same number of accounts with texts that no quoting rule touches; the scripts made from
// them show what the code around the literals must be.
export function harmlessFile(count) {
    const accounts = [];
    for (let i = 1; i <= count; ++i) {
        const n = String(i).padStart(4, '0');
        const dn = `CN=Harmlos${n},OU=Probe,DC=beispiel`;
        accounts.push(account(`h${n}`, dn, dn));
    }
    return { name: 'harmless', accounts };
}

// Windows-1252 as Windows reads it: 0x80..0x9F are the typographic letters, the five bytes the
// code page leaves free become the C1 controls of the same number (MultiByteToWideChar does so).
const cp1252High = [
    0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152,
    0x8d, 0x17d, 0x8f, 0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122,
    0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178,
];

export function fromWindows1252(buf) {
    let s = '';
    for (const b of buf) s += String.fromCharCode(b >= 0x80 && b < 0xa0 ? cp1252High[b - 0x80] : b);
    return s;
}

// The text of valid UTF-8, or null.
export function fromUtf8(buf) {
    try {
        return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(buf);
    } catch {
        return null;
    }
}

export const utf8Bom = Buffer.from([0xef, 0xbb, 0xbf]);

export function hasBom(buf) {
    return buf.length >= 3 && buf.subarray(0, 3).equals(utf8Bom);
}

// Exports `file` through tarvelin-batch into `dir` and returns the script's bytes and the
// password list in row order, each row with the account it belongs to.
export function exportScript(batch, file, dir, { powershell, mustChange }) {
    fs.rmSync(dir, { recursive: true, force: true });
    fs.mkdirSync(dir, { recursive: true });
    const konten = path.join(dir, 'konten.txt');
    fs.writeFileSync(konten, Buffer.concat(file.accounts.flatMap((a) => [a.line, Buffer.from('\n')])));
    const exceptions = path.join(dir, 'ausnahmen.txt');
    fs.writeFileSync(exceptions, '');
    const script = path.join(dir, powershell ? 'pw.ps1' : 'pw.vbs');
    const args = ['--exceptions', exceptions, ...(mustChange ? ['--must-change'] : []), konten, script];
    execFileSync(batch, args, { stdio: ['ignore', 'ignore', 'inherit'] });
    const rows = fs.readFileSync(path.join(dir, 'pw.txt'), 'latin1').split('\r\n').filter((l) => l !== '');
    const byLogon = new Map(file.accounts.map((a) => [a.logon, a]));
    const list = rows.map((row) => {
        const [logon, password] = row.split('\t');
        const acc = byLogon.get(logon);
        if (!acc) throw new Error(`list row for an account not in the file: ${JSON.stringify(row)}`);
        return { account: acc, password: Buffer.from(password, 'latin1') };
    });
    if (list.length !== file.accounts.length)
        throw new Error(`${file.name}: ${list.length} list rows for ${file.accounts.length} accounts`);
    return { path: script, bytes: fs.readFileSync(script), list };
}

// Broken copies for the self-tests: `from` replaced by `to` at its first place, or null when
// the script has no `from`.
export function replaceOnce(buf, from, to) {
    const at = buf.indexOf(from);
    if (at < 0) return null;
    return Buffer.concat([buf.subarray(0, at), to, buf.subarray(at + from.length)]);
}

// Another letter in the first place of the first password, which follows `marker`.
export function changedPassword(buf, marker) {
    const at = buf.indexOf(Buffer.from(marker));
    if (at < 0) return null;
    const copy = Buffer.from(buf);
    const first = at + marker.length;
    copy[first] = copy[first] === 0x5a ? 0x59 : 0x5a;
    return copy;
}

// Where an engine is missing: outside CI the test is skipped with the reason, in CI it fails.
export const skipCode = 77;

export function requireTool(ok, reason) {
    if (ok) return;
    if (process.env.CI) {
        console.error(`FAIL: ${reason} (required in CI)`);
        process.exit(1);
    }
    console.error(`SKIP: ${reason}`);
    process.exit(skipCode);
}
