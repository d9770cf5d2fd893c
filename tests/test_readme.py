"""README.md held to the module: every example of the page prints what it shows."""
import pathlib

from doc_examples import run_examples

README = pathlib.Path(__file__).resolve().parents[1] / "README.md"


def test_every_example_in_the_readme_prints_what_it_shows():
    attempted, report, _ = run_examples(README)
    assert attempted > 0
    assert report == "", report
