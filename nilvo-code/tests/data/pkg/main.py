"""A small program: its functions call one another."""

import sys
from shapes.circle import Circle


def run(args, *, verbose=False):
    """Run the program.

    Every argument is a radius.
    """
    for arg in args:
        show(Circle(float(arg)))
    if verbose:
        report()
    elif args:
        pass
    else:
        usage()


def show(shape):
    print(shape.area())


def report():
    r"""Raw \d docstring."""
    return len(sys.argv)


def usage():
    x = 1
    return x


def usage(code=2):
    return code


square = lambda x: x * x
callbacks = [lambda: 0, lambda a, b: a]
