"""nilvo: a query language and engine over trees of data.

Everything comes from the extension module ``nilvo._nilvo``; this package
re-exports what it lists in ``__all__``.
"""

import os as _os
import sys as _sys

# The libraries below the module (the C++ runtime, ICU, RE2) bind their calls
# on first use rather than all at import, where they cost a third of the
# loader's lookups; the module itself is linked to bind at once (-z now), so a
# broken install still fails here.
_flags = _sys.getdlopenflags()
_sys.setdlopenflags((_flags & ~_os.RTLD_NOW) | _os.RTLD_LAZY)
try:
    from . import _nilvo
finally:
    _sys.setdlopenflags(_flags)
    del _flags, _os, _sys
from ._nilvo import *  # noqa: F401,F403
from ._nilvo import __all__ as __all__
