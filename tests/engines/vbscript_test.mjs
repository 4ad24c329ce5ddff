// The VBScript files run in a real engine: Wine's cscript.exe. Every script of the table is
// exported through tarvelin-batch, put behind the recording fake of recorder.vbs and run; the
// engine must compile it, run it to its end and hand the fake exactly the intended ADsPath,
// password and Put arguments, read in the ANSI code page (Windows-1252), as Windows Script Host
// reads a .vbs. Broken copies of the scripts must be rejected by the same check.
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

// What the fake must have recorded for a script made from `list`.
function expectedRecords(list, mustChange) {
    const records = [];
    for (const { account, password } of list) {
        records.push(['GetObject', fromWindows1252(bytes('LDAP://', account.dn))]);
        records.push(['SetPassword', fromWindows1252(password)]);
        if (mustChange) records.push(['Put', 'pwdLastSet'], ['PutValue', 'Integer 0']);
        records.push(['SetInfo', '']);
    }
    return records;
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

// One run to prepare: the script's bytes behind the fake, in a folder of its own.
const runs = [];
function prepare(name, scriptBytes, expected) {
    const dir = path.join(work, 'runs', name);
    fs.mkdirSync(dir, { recursive: true });
    const file = path.join(dir, 'run.vbs');
    fs.writeFileSync(file, Buffer.concat([recorder, scriptBytes, epilogue]));
    const run = { name, dir, file, expected };
    runs.push(run);
    return run;
}

// What is wrong with a finished run; empty when the engine saw exactly the intended texts.
function problems(run) {
    if (!fs.existsSync(`${run.file}.out`)) return [`the sandbox did not run ${run.file}`];
    const out = fs.readFileSync(`${run.file}.out`, 'latin1');
    const err = fs.readFileSync(`${run.file}.err`, 'latin1');
    const found = [];
    if (!out.includes('TARVELIN-ENGINE-BEGIN'))
        found.push(`the script did not compile (no begin marker); output: ${out}${err}`);
    else if (!out.includes('TARVELIN-ENGINE-END'))
        found.push(`the script stopped before its end (no end marker); output: ${out}${err}`);
    if (found.length) return found;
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
        exported.set(name, script);
        prepare(name, script.bytes, expectedRecords(script.list, mustChange));
    }
}

// Broken copies: each changes one thing the writer guards, and must be caught.
const broken = [
    { name: 'an undoubled quote', from: 'ascii-quotes', make: (s) => replaceOnce(s.bytes, bytes('""'), bytes('"')) },
    {
        name: 'a DN that ends its literal and runs as code',
        from: 'ascii-quotes',
        make: (s) => replaceOnce(s.bytes, bytes('CN=x"") : WScript.Quit : x=(""'), bytes('CN=x") : WScript.Quit : x=("')),
    },
    { name: 'a lost \\/', from: 'slashes', make: (s) => replaceOnce(s.bytes, bytes('\\/'), bytes('/')) },
    { name: 'a changed umlaut byte', from: 'umlauts-utf8', make: (s) => replaceOnce(s.bytes, bytes('ü'), bytes('ö')) },
    { name: 'a changed Windows-1252 umlaut', from: 'windows-1252', make: (s) => replaceOnce(s.bytes, bytes([0xfc]), bytes([0xf6])) },
    { name: 'a changed password', from: 'ascii-quotes', make: (s) => changedPassword(s.bytes, 'setpassword("') },
];
const brokenRuns = broken.map((b) => {
    const script = exported.get(b.from);
    const copy = b.make(script);
    const run = prepare(`broken-${b.name.replace(/\W+/g, '-')}`, copy ?? script.bytes,
        expectedRecords(script.list, false));
    return { ...b, run, changed: copy !== null && !copy.equals(script.bytes) };
});

const started = Date.now();
// Its output is collected, not passed on, so that nothing of Wine holds the test's pipe.
const wine = spawnSync('bash', [sandbox, prefix, 'run', ...runs.map((r) => r.file)], {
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
