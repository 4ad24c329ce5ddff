// The VBScript files run in a real engine: Wine's cscript.exe. Every script of the table is
// exported through tarvelin-batch, put behind the recording fake of recorder.vbs and run; the
// engine must compile it, run it to its end and hand the fake exactly the intended ADsPath,
// password and Put arguments, read as Windows Script Host reads a .vbs: a file behind the
// UTF-16LE byte-order mark as its UTF-16 text, any other in the ANSI code page (Windows-1252).
// Wine 8's host reads every file in the ANSI code page (it takes the mark for code), so for a
// UTF-16 file the test does the host's step: it checks that the file is exactly the mark and
// UTF-16LE with CR LF, decodes it and hands the text to the engine as UTF-8, with UTF-8 as
// Wine's ANSI code page. Broken copies of the scripts must be rejected by the same check.
//
//   node vbscript_test.mjs TARVELIN_BATCH WINE_SANDBOX WINEPREFIX WORKDIR

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { accountFiles, bytes, changedPassword, exportScript, fromWindows1252, replaceOnce, requireTool } from './cases.mjs';

const [batch, sandbox, prefix, work] = process.argv.slice(2);
requireTool(fs.existsSync(path.join(prefix, 'drive_c', 'windows')),
    `no Wine prefix at ${prefix} (Wine missing, or the engines_wine_prefix test failed)`);

const recorder = fs.readFileSync(new URL('./recorder.vbs', import.meta.url));
const epilogue = Buffer.from('TarvelinEnd\r\n');

const utf16Bom = Buffer.from([0xff, 0xfe]);

// The text the engine must see for the bytes of a DN or password: UTF-8 (a character cut at the
// 255-byte limit as U+FFFD) in a UTF-16 script, Windows-1252 in any other.
function engineText(buf, utf16) {
    return utf16 ? new TextDecoder('utf-8').decode(buf) : fromWindows1252(buf);
}

// What the fake must have recorded for a script made from `list`.
function expectedRecords(list, mustChange, utf16) {
    const records = [];
    for (const { account, password } of list) {
        records.push(['GetObject', engineText(bytes('LDAP://', account.dn), utf16)]);
        records.push(['SetPassword', engineText(password, utf16)]);
        if (mustChange) records.push(['Put', 'pwdLastSet'], ['PutValue', 'Integer 0']);
        records.push(['SetInfo', '']);
    }
    return records;
}

// Windows Script Host's reading of a script file: { utf16, engineBytes, problems }. A file
// behind the UTF-16LE mark must be exactly the mark and well-formed UTF-16LE, every line ended
// by CR LF; its text goes to Wine's engine as UTF-8. Any other file goes as it is.
function hostStep(buf) {
    if (buf.length < 2 || !buf.subarray(0, 2).equals(utf16Bom)) return { utf16: false, engineBytes: buf, problems: [] };
    const problems = [];
    let text = '';
    try {
        if (buf.length % 2 !== 0) throw new Error('odd length');
        text = new TextDecoder('utf-16le', { fatal: true, ignoreBOM: true }).decode(buf.subarray(2));
    } catch (e) {
        problems.push(`the file is not UTF-16LE behind its mark (${e.message})`);
    }
    if (text.includes('\ufeff')) problems.push('a second byte-order mark');
    const loneBreak = /\r(?!\n)|(?<!\r)\n/.exec(text);
    if (loneBreak) problems.push(`a line break other than CR LF at character ${loneBreak.index}`);
    if (!text.endsWith('\r\n')) problems.push('the last line is not ended by CR LF');
    return { utf16: true, engineBytes: Buffer.from(text, 'utf8'), problems };
}

// The records of engine-record.txt: KIND LENGTH:TEXT CR LF, LENGTH in UTF-16 units.
function readRecords(file) {
    let text = fs.readFileSync(file).toString('utf16le');
    if (text.startsWith('\ufeff')) text = text.slice(1);
    const records = [];
    let at = 0;
    while (at < text.length) {
        const m = /^(\w+) (\d+):/.exec(text.slice(at, at + 40));
        if (!m) throw new Error(`unreadable record at ${at}: ${JSON.stringify(text.slice(at, at + 40))}`);
        at += m[0].length;
        records.push([m[1], text.slice(at, at + Number(m[2]))]);
        at += Number(m[2]);
        if (text.slice(at, at + 2) !== '\r\n') throw new Error(`record ${records.length} not ended by CR LF`);
        at += 2;
    }
    return records;
}

// One run to prepare: the script's bytes, as the host hands them to the engine, behind the
// fake, in a folder of its own. `utf16` says which form the file must have.
const runs = [];
function prepare(name, fileBytes, utf16, expected) {
    const dir = path.join(work, 'runs', name);
    fs.mkdirSync(dir, { recursive: true });
    const file = path.join(dir, 'run.vbs');
    const host = hostStep(fileBytes);
    fs.writeFileSync(file, Buffer.concat([recorder, host.engineBytes, epilogue]));
    const run = { name, dir, file, expected, host, utf16 };
    runs.push(run);
    return run;
}

// What is wrong with a finished run; empty when the file has its form and the engine saw
// exactly the intended texts.
function problems(run) {
    const found = [...run.host.problems];
    if (run.host.utf16 !== run.utf16)
        found.push(run.utf16 ? 'the script is not UTF-16LE behind its byte-order mark'
            : 'the script is UTF-16 where the file keeps its bytes');
    if (!fs.existsSync(`${run.file}.out`)) return [...found, `the sandbox did not run ${run.file}`];
    const out = fs.readFileSync(`${run.file}.out`, 'latin1');
    const err = fs.readFileSync(`${run.file}.err`, 'latin1');
    if (!out.includes('TARVELIN-ENGINE-BEGIN'))
        return [...found, `the script did not compile (no begin marker); output: ${out}${err}`];
    if (!out.includes('TARVELIN-ENGINE-END'))
        return [...found, `the script stopped before its end (no end marker); output: ${out}${err}`];
    try {
        assert.deepStrictEqual(readRecords(path.join(run.dir, 'engine-record.txt')), run.expected);
    } catch (e) {
        found.push(e.message);
    }
    return found;
}

fs.rmSync(work, { recursive: true, force: true });
const exported = new Map();
for (const file of accountFiles) {
    for (const mustChange of [false, true]) {
        const name = `${file.name}${mustChange ? '-must-change' : ''}`;
        const script = exportScript(batch, file, path.join(work, 'export', name), { powershell: false, mustChange });
        const utf16 = file.vbscriptUtf16 === true;
        exported.set(name, { ...script, utf16 });
        prepare(name, script.bytes, utf16, expectedRecords(script.list, mustChange, utf16));
    }
}

const utf16 = (text) => Buffer.from(text, 'utf16le');
// Broken copies: each changes one thing the writer guards, and must be caught.
const broken = [
    { name: 'an undoubled quote', from: 'ascii-quotes', make: (s) => replaceOnce(s.bytes, bytes('""'), bytes('"')) },
    {
        name: 'a DN that ends its literal and runs as code',
        from: 'ascii-quotes',
        make: (s) => replaceOnce(s.bytes, bytes('CN=x"") : WScript.Quit : x=(""'), bytes('CN=x") : WScript.Quit : x=("')),
    },
    { name: 'a lost \\/', from: 'slashes', make: (s) => replaceOnce(s.bytes, utf16('\\/'), utf16('/')) },
    { name: 'a changed umlaut', from: 'umlauts-utf8', make: (s) => replaceOnce(s.bytes, utf16('ü'), utf16('ö')) },
    { name: 'a changed Windows-1252 umlaut', from: 'windows-1252', make: (s) => replaceOnce(s.bytes, bytes([0xfc]), bytes([0xf6])) },
    { name: 'a changed password', from: 'ascii-quotes', make: (s) => changedPassword(s.bytes, 'setpassword("') },
    { name: 'a lost byte-order mark', from: 'umlauts-utf8', make: (s) => s.bytes.subarray(2) },
    { name: 'a line ended by LF alone', from: 'umlauts-utf8', make: (s) => replaceOnce(s.bytes, utf16('\r\n'), utf16('\n')) },
    // The form of before: the UTF-8 bytes, read in the ANSI code page, garble every name.
    {
        name: 'the UTF-8 bytes of the text',
        from: 'umlauts-utf8',
        make: (s) => Buffer.from(s.bytes.subarray(2).toString('utf16le'), 'utf8'),
    },
];
const brokenRuns = broken.map((b) => {
    const script = exported.get(b.from);
    const copy = b.make(script);
    const run = prepare(`broken-${b.name.replace(/\W+/g, '-')}`, copy ?? script.bytes, script.utf16,
        expectedRecords(script.list, false, script.utf16));
    return { ...b, run, changed: copy !== null && !copy.equals(script.bytes) };
});

const started = Date.now();
// The UTF-16 files' texts go to the engine with UTF-8 as the ANSI code page, the others with
// Windows-1252. Its output is collected, not passed on, so that nothing of Wine holds the
// test's pipe.
const byCodePage = [...runs.filter((r) => !r.host.utf16).map((r) => r.file), '--utf8',
    ...runs.filter((r) => r.host.utf16).map((r) => r.file)];
const wine = spawnSync('bash', [sandbox, prefix, 'run', ...byCodePage], {
    stdio: ['ignore', 'pipe', 'pipe'],
    timeout: 420_000,
});
process.stdout.write(wine.stdout ?? '');
process.stderr.write(wine.stderr ?? '');
console.log(`# ${runs.length} scripts in Wine: ${((Date.now() - started) / 1000).toFixed(1)} s`);

test('the Wine sandbox ran', () => {
    assert.equal(wine.error, undefined);
    assert.equal(wine.status, 0);
});

for (const run of runs.filter((r) => !r.name.startsWith('broken-'))) {
    test(`cscript compiles ${run.name} and sees the intended texts`, () => {
        assert.deepStrictEqual(problems(run), []);
    });
}

for (const b of brokenRuns) {
    test(`a copy of ${b.from} with ${b.name} is rejected`, () => {
        assert.ok(b.changed, 'the broken copy differs from the script');
        const found = problems(b.run);
        assert.notDeepStrictEqual(found, [], 'the check found nothing wrong');
        console.log(`# ${b.name}: ${found[0].split('\n')[0]}`);
    });
}
