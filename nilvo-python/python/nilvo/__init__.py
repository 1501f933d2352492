"""nilvo: a query language and engine over trees of data.

Everything comes from the extension module ``nilvo._nilvo``; this package
re-exports what it lists in ``__all__``.
"""

from . import _nilvo
from ._nilvo import *  # noqa: F401,F403
from ._nilvo import __all__ as __all__
