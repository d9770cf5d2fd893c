"""Loads the indicator module `_lib` from the extension file that holds `vurek_core`.

Both modules live in one native file. The file is located without importing `vurek_core`, and
`_lib` is initialised from that same file, so both modules share one loaded image (and `_lib`
sees the core's `Ctx` type). The native module then replaces this loader in `sys.modules`.
"""
import importlib.machinery
import importlib.util
import sys


def _load():
    spec = importlib.util.find_spec("vurek_core")
    if spec is None or not spec.origin:
        raise ImportError("cannot find the extension file of vurek_core", name="_lib")
    loader = importlib.machinery.ExtensionFileLoader("_lib", spec.origin)
    native = importlib.util.spec_from_file_location("_lib", spec.origin, loader=loader)
    module = importlib.util.module_from_spec(native)
    loader.exec_module(module)
    return module


sys.modules["_lib"] = _load()
