// Reads a .ps1 file as Windows PowerShell does, with a grammar we did not write: the file is
// decoded by its byte-order mark (UTF-8 with one, the ANSI code page Windows-1252 without),
// parsed by tree-sitter-powershell, and turned into a list of tokens in which every
// single-quoted literal is one token carrying its decoded text.
//
// The grammar knows only the ASCII quote; PowerShell also ends a single-quoted literal at
// U+2018, U+2019, U+201A and U+201B, and reads any two of those five in a row as one quote
// character (the second). So each literal the grammar finds is read again by that rule, and
// must end exactly where the grammar's token ends: where it would end earlier, a text has
// broken out of its literal.

import { createRequire } from 'node:module';
import path from 'node:path';
import { fromUtf8, fromWindows1252, hasBom } from './cases.mjs';

const singleQuotes = new Set(["'", '\u2018', '\u2019', '\u201a', '\u201b']);

export async function loadParser(nodeModules) {
    const require = createRequire(path.resolve(nodeModules, 'index.js'));
    const { Parser, Language } = require('web-tree-sitter');
    await Parser.init();
    const language = await Language.load(
        path.join(nodeModules, 'tree-sitter-powershell', 'tree-sitter-powershell.wasm'));
    const parser = new Parser();
    parser.setLanguage(language);
    return parser;
}

// The text PowerShell reads from the file's bytes, or null for a byte-order mark before bytes
// that are not UTF-8.
export function decodeScript(buf) {
    return hasBom(buf) ? fromUtf8(buf.subarray(3)) : fromWindows1252(buf);
}

// A literal's text by PowerShell's rule, or a problem.
function readLiteral(text) {
    if (!singleQuotes.has(text[0])) return { problem: `not a single-quoted literal: ${text}` };
    let content = '';
    for (let i = 1; i < text.length; ++i) {
        if (!singleQuotes.has(text[i])) {
            content += text[i];
        } else if (i + 1 < text.length && singleQuotes.has(text[i + 1])) {
            content += text[++i];
        } else if (i === text.length - 1) {
            return { value: content };
        } else {
            return { problem: `PowerShell ends the literal ${JSON.stringify(text)} at its ${i}th character` };
        }
    }
    return { problem: `PowerShell finds no end of the literal ${JSON.stringify(text)}` };
}

// Every ERROR and MISSING node, with where it starts.
function errorNodes(node, found = []) {
    if (node.isError || node.isMissing)
        found.push(`${node.isMissing ? 'missing' : 'error'} node at line ${node.startPosition.row + 1}, ` +
            `column ${node.startPosition.column + 1}: ${JSON.stringify(node.text.slice(0, 80))}`);
    for (const child of node.children) errorNodes(child, found);
    return found;
}

// { problems, tokens }: tokens are { code } for every other leaf of the tree and { literal }
// for a single-quoted string. A parenthesized sum of literals, which the writer uses to join
// two pieces of one text, is one literal token with the joined text.
export function readScript(parser, buf) {
    const text = decodeScript(buf);
    if (text === null) return { problems: ['a byte-order mark before bytes that are not UTF-8'], tokens: [] };
    const tree = parser.parse(text);
    const problems = errorNodes(tree.rootNode);
    const tokens = [];
    const visit = (node) => {
        if (node.type === 'string_literal' && node.text[0] !== '"') {
            const { value, problem } = readLiteral(node.text);
            if (problem) problems.push(`line ${node.startPosition.row + 1}: ${problem}`);
            tokens.push({ literal: value ?? node.text });
        } else if (node.childCount === 0) {
            tokens.push({ code: node.text });
        } else {
            for (const child of node.children) visit(child);
        }
    };
    visit(tree.rootNode);
    tree.delete();
    return { problems, tokens: joinLiterals(tokens) };
}

// ( 'a' + 'b' + ... ) becomes one literal 'ab...', innermost first.
function joinLiterals(tokens) {
    for (let changed = true; changed;) {
        changed = false;
        for (let i = 0; i < tokens.length; ++i) {
            if (tokens[i].code !== '(') continue;
            let j = i + 1;
            let joined = '';
            let pieces = 0;
            while (tokens[j]?.literal !== undefined) {
                joined += tokens[j].literal;
                ++pieces;
                if (tokens[j + 1]?.code !== '+' || tokens[j + 2]?.literal === undefined) break;
                j += 2;
            }
            if (pieces >= 2 && tokens[j + 1]?.code === ')') {
                tokens.splice(i, j + 2 - i, { literal: joined });
                changed = true;
            }
        }
    }
    return tokens;
}
