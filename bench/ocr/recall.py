#!/usr/bin/env python3
"""Word recall of a searchable PDF against the printed words of dorvi-sample --text-pages.

Usage: recall.py TRUTH.tsv PDF...   (the PDFs hold the pages in page order, one after
the other). Prints the share of printed words that pdftotext finds in order, as a
percentage: the words of the longest common subsequence of printed and read words.
Words are compared by their letters and digits only."""
import difflib
import subprocess
import sys


def plain(word):
    return "".join(c for c in word if c.isalnum())


def main():
    truth = []
    with open(sys.argv[1], encoding="utf-8") as f:
        next(f)
        for line in f:
            truth.append(plain(line.split("\t")[1]))
    read = []
    for pdf in sys.argv[2:]:
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, check=True).stdout
        read.extend(plain(w) for w in text.split())
    read = [w for w in read if w]
    # The longest common subsequence of printed and read words: words read in another
    # order, or read twice, count once.
    matcher = difflib.SequenceMatcher(None, truth, read, autojunk=False)
    matched = sum(block.size for block in matcher.get_matching_blocks())
    print(f"{100.0 * matched / max(1, len(truth)):.2f}")


main()
