"""A text signature must name as many parameters as the C++ function bound to it takes (the
instance aside), or the binding does not build: the matcher fills one slot per named parameter
in an array sized by the function. Each case compiles a small class file against py/class.hpp."""
import os
import pathlib
import shutil
import subprocess
import sysconfig

import pytest

SRC = pathlib.Path(__file__).resolve().parent.parent / "src"
CXX = shutil.which(os.environ.get("CXX", "c++")) or shutil.which("g++")

pytestmark = pytest.mark.skipif(CXX is None or not SRC.is_dir(),
                                reason="needs a C++ compiler and the sources")

# A class whose bindings are the case's lines; the class signature names one parameter.
SNIPPET = """\
#include "py/class.hpp"
namespace probe {{
struct Record {{ double x = 0; }};
Record make(double x) {{ return {{x}}; }}
Record make_two(double x, double) {{ return {{x}}; }}
double get(const Record& r) {{ return r.x; }}
double add(const Record& r, double a) {{ return r.x + a; }}
double sum(double a, double b) {{ return a + b; }}
struct ProbeClass {{
  using Record = probe::Record;
  static constexpr const char* name = "Probe";
  static constexpr const char* signature = "(x=None)";
  static constexpr const char* type_path = nullptr;
  static void define(vurek::py::ClassBuilder<ProbeClass>& b) {{ {bindings} }}
}};
PyMethodDef function() {{ {function} }}
}}  // namespace probe
"""

METHOD = "a method names another number of parameters than its function takes after the instance"
STATIC = "a static method names another number of parameters than its function takes"
FUNCTION = "a function names another number of parameters than its C++ function takes"
CONSTRUCTOR = "a class names another number of parameters than its constructor function takes"

RIGHT = {
    "bindings": (
        "vurek::py::constructor<ProbeClass, &make>(b);"
        'b.method<"get($self)", &get>();'
        'b.method<"add($self, a)", &add>();'
        'b.method<"plus($self, a=None)", &add>();'
        'b.static_method<"sum(a, b=None)", &sum>();'
    ),
    "function": 'return vurek::py::function_def<"sum(a, b)", &sum>();',
}

WRONG = [
    ({"bindings": 'b.method<"add($self, a, b)", &add>();'}, METHOD),
    ({"bindings": 'b.method<"add($self)", &add>();'}, METHOD),
    ({"bindings": 'b.method<"get($self, a)", &get>();'}, METHOD),
    ({"bindings": 'b.static_method<"sum(a)", &sum>();'}, STATIC),
    ({"function": 'return vurek::py::function_def<"sum(a, b, c)", &sum>();'}, FUNCTION),
    ({"bindings": "vurek::py::constructor<ProbeClass, &make_two>(b);"}, CONSTRUCTOR),
]
WRONG_IDS = [
    "method-names-more",
    "method-names-fewer",
    "method-without-parameters-names-one",
    "static-method-names-fewer",
    "function-names-more",
    "constructor-takes-more-than-the-class-signature",
]


def source(case):
    parts = {"bindings": "", "function": "return {};"}
    parts.update(case)
    return SNIPPET.format(**parts)


@pytest.fixture(scope="module")
def compiled(tmp_path_factory):
    """Compiles every case at once; maps a case index (or "right") to (return code, stderr)."""
    folder = tmp_path_factory.mktemp("signatures")
    includes = {sysconfig.get_paths()["include"], sysconfig.get_paths()["platinclude"]}
    # The compiler runs without the sanitizer runtimes a test run may preload.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    cases = {"right": RIGHT, **dict(enumerate(case for case, _ in WRONG))}
    running = {}
    for key, case in cases.items():
        path = folder / f"case_{key}.cpp"
        path.write_text(source(case))
        command = [CXX, "-std=c++20", "-fsyntax-only", f"-I{SRC}",
                   *(f"-I{i}" for i in includes), str(path)]
        running[key] = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, env=env)
    done = {key: p.communicate()[1] for key, p in running.items()}
    return {key: (running[key].returncode, errors) for key, errors in done.items()}


def test_bindings_whose_signatures_match_their_functions_build(compiled):
    code, errors = compiled["right"]
    assert code == 0, errors[-3000:]


@pytest.mark.parametrize("index", range(len(WRONG)), ids=WRONG_IDS)
def test_a_signature_that_miscounts_the_parameters_does_not_build(compiled, index):
    code, errors = compiled[index]
    assert code != 0
    assert WRONG[index][1] in errors, errors[-3000:]
