#!/usr/bin/env python3
"""Share of the printed words that each of four PDF readers finds in a searchable PDF.

Usage: readers.py [-v] TRUTH.tsv NODE_MODULES PDF...   (the PDFs hold the pages in page order,
one after the other; TRUTH.tsv is dorvi-sample's list of printed words). For each reader
(poppler's pdftotext, mupdf's mutool, pdf.js, Ghostscript's txtwrite) prints, over all
pages: the share of printed words found in order (the longest common subsequence of
printed and read words), the share of printed line breaks that the reader also breaks
(two words on different printed lines, matched, and read on different lines) and the
share of word pairs of one printed line that it keeps on one line. Words are compared
by their letters and digits only. -v adds the share found on each page."""
import difflib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PDFJS = os.path.join(HERE, "..", "..", "tests", "scanbinder", "pdfjs-text.mjs")


def plain(word):
    return "".join(c for c in word if c.isalnum())


def pages_of(reader, pdf, modules):
    """The text of every page, as the reader gives it."""
    if reader == "poppler":
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, check=True).stdout
    elif reader == "mupdf":
        # As mupdf's viewer searches: the structured text of each page (mutool draw -F
        # txt leaves out invisible text on some level lines).
        count = subprocess.run(["mutool", "show", pdf, "trailer/Root/Pages/Count"], capture_output=True,
                               text=True, check=True).stdout
        pages = []
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "text.txt")
            for page in range(1, int(count) + 1):
                subprocess.run(["mutool", "convert", "-F", "text", "-o", out, pdf, str(page)], capture_output=True,
                               check=True)
                with open(out, encoding="utf-8", errors="replace") as f:
                    pages.append(f.read())
        return pages
    elif reader == "pdf.js":
        text = subprocess.run(["node", PDFJS, modules, pdf], capture_output=True, text=True, check=True).stdout
    else:
        # Ghostscript marks no page ends: one file a page.
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
                            "-sOutputFile=" + os.path.join(tmp, "%06d.txt"), pdf], capture_output=True, check=True)
            pages = []
            for name in sorted(os.listdir(tmp)):
                with open(os.path.join(tmp, name), encoding="utf-8", errors="replace") as f:
                    pages.append(f.read())
            return pages
    pages = text.split("\f")
    if pages and not pages[-1].strip():
        pages.pop()
    return pages


def score(truth, pages, verbose=None):
    """(found, line breaks kept, lines kept, words, breaks, pairs) over the pages."""
    found = breaks = kept = nwords = nbreaks = npairs = 0
    for number, words in sorted(truth.items()):
        before = found, nwords
        read = []
        if number - 1 < len(pages):
            for line_no, line in enumerate(pages[number - 1].split("\n")):
                read.extend((plain(w), line_no) for w in line.split() if plain(w))
        printed = [w for w, _ in words]
        matcher = difflib.SequenceMatcher(None, printed, [w for w, _ in read], autojunk=False)
        pairs = []
        for block in matcher.get_matching_blocks():
            pairs.extend((block.a + k, block.b + k) for k in range(block.size))
        found += len(pairs)
        nwords += len(words)
        for (p1, r1), (p2, r2) in zip(pairs, pairs[1:]):
            if p2 != p1 + 1:
                continue
            if words[p1][1] != words[p2][1]:
                nbreaks += 1
                breaks += read[r1][1] != read[r2][1]
            else:
                npairs += 1
                kept += read[r1][1] == read[r2][1]
        if verbose:
            print(f"  {verbose} page {number}: {100.0 * (found - before[0]) / max(1, nwords - before[1]):.1f}")
    return found, breaks, kept, nwords, nbreaks, npairs


def main():
    verbose = sys.argv[1] == "-v"
    args = sys.argv[2:] if verbose else sys.argv[1:]
    truth_file, modules, pdfs = args[0], args[1], args[2:]
    truth = {}
    with open(truth_file, encoding="utf-8") as f:
        next(f)
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if plain(fields[1]):
                truth.setdefault(int(fields[0]), []).append((plain(fields[1]), int(fields[6])))
    for reader in ("poppler", "mupdf", "pdf.js", "ghostscript"):
        pages = []
        for pdf in pdfs:
            pages.extend(pages_of(reader, pdf, modules))
        found, breaks, kept, nwords, nbreaks, npairs = score(truth, pages, reader if verbose else None)
        print(f"{reader}\t{100.0 * found / max(1, nwords):.1f}\t{100.0 * breaks / max(1, nbreaks):.1f}"
              f"\t{100.0 * kept / max(1, npairs):.1f}")


main()
