#!/usr/bin/env python3
"""Fails when a relative link or image in the repository's Markdown leads nowhere.

Every *.md file under the root (build folders and .git left out) is read; each
inline link or image and each reference definition whose target has no scheme
must name a file or folder inside the repository, and a '#anchor' into a
Markdown file (or into the same file) must match one of its headings as GitHub
makes them: lower case, punctuation dropped, spaces turned into '-', a repeated
heading numbered '-1', '-2' and so on. Links inside code are not links. Web
addresses are left alone: the check runs without a network.

Usage: scripts/check-links.py [--root DIR] [FILE.md ...]
"""

import argparse
import os
import re
import sys
import unicodedata
from pathlib import Path
from urllib.parse import unquote

# Folders that hold what builds and tools make, not the repository's documents.
SKIPPED_FOLDERS = re.compile(r"^(\.git|build.*|node_modules|demo)$")

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
CODE_SPAN = re.compile(r"(?<!`)(`+)(?!`)(.*?)(?<!`)\1(?!`)", re.DOTALL)
# [text](target "title") or ![alt](target); the text may hold one level of brackets.
INLINE_LINK = re.compile(
    r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>\n]*>|[^\s()]*(?:\([^\s()]*\)[^\s()]*)*)"
    r"(?:\s+(?:\"[^\"]*\"|'[^']*'|\([^)]*\)))?\s*\)"
)
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>\n]*>|\S+)", re.MULTILINE)
ATX_HEADING = re.compile(r"^ {0,3}#{1,6}[ \t]+(.*?)[ \t]*#*[ \t]*$")
SETEXT_UNDERLINE = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
HTML_ANCHOR = re.compile(r"<a\s[^>]*(?:name|id)\s*=\s*[\"']([^\"']+)[\"']", re.IGNORECASE)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def blank(text):
    """The text with every character but line ends made a space, so offsets hold."""
    return re.sub(r"[^\n]", " ", text)


def without_fences(text):
    """Fenced code blocks blanked out; line numbers stay as they were."""
    lines = text.split("\n")
    fence = None
    for i, line in enumerate(lines):
        match = FENCE.match(line)
        if fence is None and match:
            fence = match.group(1)
            lines[i] = blank(line)
        elif fence is not None:
            if match and match.group(1)[0] == fence[0] and len(match.group(1)) >= len(fence) \
                    and not line.strip()[len(match.group(1)):].strip():
                fence = None
            lines[i] = blank(line)
    return "\n".join(lines)


def without_code(text):
    """Fenced blocks and code spans blanked out; line numbers stay as they were."""

    def span(match):
        # A span never reaches over a blank line: such backticks are literal.
        if "\n\n" in match.group(0):
            return match.group(0)
        return blank(match.group(0))

    return CODE_SPAN.sub(span, without_fences(text))


def heading_text(raw):
    """A heading's text as GitHub reads it: links by their text, no emphasis or code marks."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", raw)
    text = re.sub(r"<[^>]+>", "", text)
    return text.replace("`", "")


def slug(text):
    text = heading_text(text).strip().lower()
    kept = []
    for char in text:
        category = unicodedata.category(char)
        if char in " -_" or category[0] in "LN" or category == "Mn":
            kept.append(char)
    return "".join(kept).replace(" ", "-")


def anchors_of(path, cache={}):
    """Every anchor a Markdown file offers: its headings' slugs and its HTML anchors."""
    if path in cache:
        return cache[path]
    text = path.read_text(encoding="utf-8")
    lines = without_fences(text).split("\n")
    seen = {}
    anchors = set(HTML_ANCHOR.findall(text))
    previous = ""
    for line in lines:
        heading = None
        match = ATX_HEADING.match(line)
        if match:
            heading = match.group(1)
        elif SETEXT_UNDERLINE.match(line) and previous.strip() and not previous.startswith("    "):
            heading = previous
        previous = line
        if heading is None:
            continue
        base = slug(heading)
        count = seen.get(base, 0)
        seen[base] = count + 1
        anchors.add(base if count == 0 else f"{base}-{count}")
    cache[path] = anchors
    return anchors


def links_in(path):
    """(line number, target) of every link and image in a Markdown file."""
    text = without_code(path.read_text(encoding="utf-8"))
    found = []
    for pattern in (INLINE_LINK, REFERENCE):
        for match in pattern.finditer(text):
            target = match.group(1)
            if target.startswith("<") and target.endswith(">"):
                target = target[1:-1]
            found.append((text.count("\n", 0, match.start()) + 1, target))
    return sorted(found)


def problem_with(source, target, root):
    """Why a link's target does not resolve, or None when it does."""
    if not target or SCHEME.match(target) or target.startswith("//"):
        return None
    part, _, anchor = target.partition("#")
    part = unquote(part.split("?", 1)[0])
    if part:
        base = root if part.startswith("/") else source.parent
        resolved = Path(os.path.normpath(base / part.lstrip("/")))
        if not resolved.is_relative_to(root):
            return "leads outside the repository"
        if not resolved.exists():
            return "no such file"
    else:
        resolved = source
    if anchor and resolved.is_file() and resolved.suffix.lower() == ".md":
        if unquote(anchor) not in anchors_of(resolved):
            return f"no heading for #{anchor} in {resolved.relative_to(root)}"
    return None


def markdown_files(root):
    for folder, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if not SKIPPED_FOLDERS.match(f))
        for name in sorted(files):
            if name.lower().endswith(".md"):
                yield Path(folder) / name


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parent.parent,
                        help="the repository (default: the one holding this script)")
    parser.add_argument("files", nargs="*", type=Path, help="check only these files")
    args = parser.parse_args()
    root = args.root.resolve()
    files = [f.resolve() for f in args.files] or list(markdown_files(root))

    broken = checked = 0
    for path in files:
        for line, target in links_in(path):
            checked += 1
            problem = problem_with(path, target, root)
            if problem:
                broken += 1
                print(f"{path.relative_to(root)}:{line}: {target}: {problem}", file=sys.stderr)
    if broken:
        print(f"check-links: {broken} of {checked} links in {len(files)} files lead nowhere",
              file=sys.stderr)
        return 1
    print(f"check-links: {checked} links in {len(files)} files all resolve")
    return 0


if __name__ == "__main__":
    sys.exit(main())
