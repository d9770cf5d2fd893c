"""The Python examples of a markdown page, run as doctests: every ```python block that holds `>>>`
lines, in page order and in one namespace per page, each output checked as doctest checks it. A
block that imports a module that is not installed (TA-Lib, a test dependency) is left out."""
import doctest
import importlib
import pathlib
import re

DOCS = pathlib.Path(__file__).resolve().parents[1] / "docs"
FENCE = re.compile(r"^```python\n(.*?)^```", re.S | re.M)


IMPORT = re.compile(r"^>>> import (\w+)", re.M)


def installed(module):
    try:
        importlib.import_module(module)
    except ModuleNotFoundError:
        return False
    return True


def example_blocks(text):
    """[(line number of the block's first line, block text)] of the blocks with examples whose
    imports are installed."""
    blocks = []
    for m in FENCE.finditer(text):
        if ">>>" in m.group(1) and all(map(installed, IMPORT.findall(m.group(1)))):
            blocks.append((text.count("\n", 0, m.start(1)) + 1, m.group(1)))
    return blocks


def run_examples(path):
    """(number of examples run, the doctest report of every failed one, the namespace the
    examples left) for the page at `path`."""
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(verbose=False)
    report = []
    attempted = 0
    globs = {"__name__": "__doc_examples__"}
    for line, text in example_blocks(path.read_text(encoding="utf-8")):
        test = parser.get_doctest(text, globs, f"{path.name} line {line}", str(path), line - 1)
        attempted += runner.run(test, out=report.append, clear_globs=False).attempted
        globs = test.globs  # the next block sees what this one defined
    return attempted, "".join(report), globs
