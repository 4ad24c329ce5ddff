// The PowerShell files read by a grammar we did not write (tree-sitter-powershell, run as
// WebAssembly): every script of the table, exported through tarvelin-batch, must parse without
// an error node; every token outside the literals must be the token of the script made for
// harmless accounts at the same place; and every literal must decode to the text of the
// harmless one with the harmless DN and password replaced by the intended ones. Broken copies
// of the scripts must be rejected by the same check.
//
//   node --liftoff-only powershell_test.mjs TARVELIN_BATCH NODE_MODULES WORKDIR

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import {
    accountFiles, bytes, changedPassword, exportScript, fromUtf8, fromWindows1252, harmlessFile, hasBom, replaceOnce,
    requireTool,
} from './cases.mjs';
import { loadParser, readScript } from './ps_reader.mjs';

const [batch, nodeModules, work] = process.argv.slice(2);
requireTool(['web-tree-sitter', 'tree-sitter-powershell'].every((p) => fs.existsSync(path.join(nodeModules, p))),
    `the npm packages web-tree-sitter and tree-sitter-powershell are not in ${nodeModules} ` +
    '(npm missing or offline, or the engines_npm_packages test failed)');
const parser = await loadParser(nodeModules);

// The text Windows PowerShell must see for the bytes of one DN or password. A table that is
// UTF-8 throughout is read as UTF-8; bytes that are not UTF-8 are Windows-1252 text (an account
// file exported on Windows). For the UTF-8 texts of a table that also holds Windows-1252 the
// file decides: in UTF-8 with its byte-order mark, or kept as they stand without one.
function intendedText(buf, tableIsUtf8, fileHasBom) {
    const utf8 = fromUtf8(buf);
    if (utf8 === null) return fromWindows1252(buf);
    return tableIsUtf8 || fileHasBom ? utf8 : fromWindows1252(buf);
}

function split(text, from, to) {
    return text.split(from).join(to);
}

// What is wrong with `script` measured against `harmless` (same number of accounts, same
// options); empty when nothing is.
function problems(script, harmless) {
    const found = [];
    const h = readScript(parser, harmless.bytes);
    assert.deepStrictEqual(h.problems, [], 'the script for harmless accounts parses cleanly');
    const x = readScript(parser, script.bytes);
    found.push(...x.problems);

    const tableIsUtf8 = script.list.every((r) => fromUtf8(r.account.dn) !== null && fromUtf8(r.password) !== null);
    const bom = hasBom(script.bytes);
    const blocks = script.list.map((row, i) => ({
        harmlessDn: fromUtf8(harmless.list[i].account.dn),
        harmlessPassword: fromUtf8(harmless.list[i].password),
        dn: intendedText(row.account.dn, tableIsUtf8, bom),
        password: intendedText(row.password, tableIsUtf8, bom),
    }));

    if (x.tokens.length !== h.tokens.length)
        found.push(`${x.tokens.length} tokens where the harmless script has ${h.tokens.length}`);
    let block = 0;
    const n = Math.min(x.tokens.length, h.tokens.length);
    for (let k = 0; k < n && found.length < 8; ++k) {
        const ht = h.tokens[k];
        const xt = x.tokens[k];
        if (ht.code !== undefined) {
            if (xt.code !== ht.code)
                found.push(`token ${k}: ${JSON.stringify(xt)} where the harmless script has ${JSON.stringify(ht)}`);
            continue;
        }
        // Blocks follow the rows; a block's first literal holds its DN.
        while (block + 1 < blocks.length && !ht.literal.includes(blocks[block].harmlessDn) &&
            ht.literal.includes(blocks[block + 1].harmlessDn))
            ++block;
        const b = blocks[block];
        const expected = b ? split(split(ht.literal, b.harmlessDn, b.dn), b.harmlessPassword, b.password) : ht.literal;
        if (xt.literal !== expected)
            found.push(`literal ${k}: ${JSON.stringify(xt.literal ?? xt.code)}, intended ${JSON.stringify(expected)}`);
    }
    return found;
}

fs.rmSync(work, { recursive: true, force: true });
const harmlessScripts = new Map();
function harmlessFor(count, mustChange) {
    const key = `${count}-${mustChange}`;
    if (!harmlessScripts.has(key))
        harmlessScripts.set(key, exportScript(batch, harmlessFile(count), path.join(work, `harmless-${key}`),
            { powershell: true, mustChange }));
    return harmlessScripts.get(key);
}

const exported = new Map();
for (const file of accountFiles) {
    if (file.vbscriptOnly) {
        test(`the PowerShell export refuses ${file.name}`, () => {
            assert.throws(
                () => exportScript(batch, file, path.join(work, file.name), { powershell: true, mustChange: false }),
                (e) => e.status === 1);
            assert.ok(!fs.existsSync(path.join(work, file.name, 'pw.ps1')), 'a refused export left a script');
        });
        continue;
    }
    for (const mustChange of [false, true]) {
        const name = `${file.name}${mustChange ? '-must-change' : ''}`;
        const script = exportScript(batch, file, path.join(work, name), { powershell: true, mustChange });
        const harmless = harmlessFor(file.accounts.length, mustChange);
        exported.set(name, { script, harmless });
        test(`tree-sitter reads ${name} with its literals as intended`, () => {
            assert.deepStrictEqual(problems(script, harmless), []);
        });
    }
}

// The script's own German texts, as Windows PowerShell must show them: the comments as code
// tokens, the messages as literals.
const ownTexts = {
    comments: ['# Setzt die Passwörter der Konten aus der Passwortliste.',
        '# Zuerst mit -WhatIf prüfen: dann wird nur gemeldet, ob jedes Konto gefunden wird.'],
    literals: ['{0} von {1} Konten geändert', 'Passwort setzen, Änderung bei der nächsten Anmeldung erzwingen'],
};

function ownTextProblems(buf) {
    const { problems: found, tokens } = readScript(parser, buf);
    for (const comment of ownTexts.comments)
        if (!tokens.some((t) => t.code === comment)) found.push(`no comment ${JSON.stringify(comment)}`);
    for (const literal of ownTexts.literals)
        if (!tokens.some((t) => t.literal === literal)) found.push(`no literal ${JSON.stringify(literal)}`);
    return found;
}

test('the script\'s own texts keep their umlauts', () => {
    assert.deepStrictEqual(ownTextProblems(harmlessFor(2, true).bytes), []);
});

test('a copy without the byte-order mark garbles the script\'s own texts', () => {
    const { bytes: script } = harmlessFor(2, true);
    assert.ok(hasBom(script));
    const found = ownTextProblems(script.subarray(3));
    assert.notDeepStrictEqual(found, [], 'the check found nothing wrong');
    console.log(`# no mark: ${found[0]}`);
});

// Broken copies: each changes one thing the writer guards, and must be caught.
const broken = [
    { name: 'an undoubled quote', from: 'ascii-quotes', make: (b) => replaceOnce(b, bytes("O''Brien"), bytes("O'Brien")) },
    { name: 'a DN that became code', from: 'ascii-quotes', make: (b) => replaceOnce(b, bytes("O''Brien"), bytes("O' + $x + 'Brien")) },
    { name: 'an undoubled U+2019', from: 'typographic-quotes-utf8', make: (b) => replaceOnce(b, bytes('’’'), bytes('’')) },
    // The script holds every Windows-1252 quote as its UTF-8 form.
    { name: 'an undoubled Windows-1252 quote', from: 'windows-1252', make: (b) => replaceOnce(b, bytes('’’'), bytes('’')) },
    { name: 'a lost \\/', from: 'slashes', make: (b) => replaceOnce(b, bytes('\\/'), bytes('/')) },
    { name: 'a changed umlaut byte', from: 'umlauts-utf8', make: (b) => replaceOnce(b, bytes('ü'), bytes('ö')) },
    { name: 'a removed byte-order mark', from: 'umlauts-utf8', make: (b) => (hasBom(b) ? b.subarray(3) : null) },
    { name: 'a changed password', from: 'ascii-quotes', make: (b) => changedPassword(b, "SetPassword('") },
];
for (const b of broken) {
    test(`a copy of ${b.from} with ${b.name} is rejected`, () => {
        const { script, harmless } = exported.get(b.from);
        const copy = b.make(script.bytes);
        assert.ok(copy !== null && !copy.equals(script.bytes), 'the broken copy differs from the script');
        const found = problems({ ...script, bytes: copy }, harmless);
        assert.notDeepStrictEqual(found, [], 'the check found nothing wrong');
        console.log(`# ${b.name}: ${found[0]}`);
    });
}
