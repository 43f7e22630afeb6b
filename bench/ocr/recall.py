#!/usr/bin/env python3
"""Word recall of a searchable PDF against the printed words of dorvi-sample --text-pages.

Usage: recall.py TRUTH.tsv PDF...   (the PDFs hold the pages in page order, one after
the other). Prints the share of printed words that pdftotext finds in order, as a
percentage. Words are compared by their letters and digits only."""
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
    # Each printed word is looked for a few words on from the last match.
    matched, nxt = 0, 0
    for word in truth:
        for r in range(nxt, min(len(read), nxt + 4)):
            if read[r] == word:
                matched += 1
                nxt = r + 1
                break
    print(f"{100.0 * matched / max(1, len(truth)):.2f}")


main()
