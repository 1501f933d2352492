# A small shape module.
import math


class Circle:
    """A circle by its radius."""

    def __init__(self, radius):
        self.radius = radius

    def area(self):
        return math.pi * self.radius ** 2


def describe(shape):
    # One line about the shape.
    return "area %.2f" % shape.area()


def main():
    print(describe(Circle(2)))


total = (1 +  # deliberate syntax error
