//! A stack and a queue, each with its own constructor.

/// A last-in, first-out stack.
/// Items are cloned on the way out.
#[derive(Debug, Default)]
pub struct Stack<T> {
    items: Vec<T>,
}

pub struct Queue;

impl<T: Clone> Stack<T> {
    /// Makes an empty stack.
    pub fn new() -> Self {
        Stack { items: Vec::new() }
    }

    pub fn push(&mut self, item: T) {
        self.items.push(item);
    }
}

impl Queue {
    pub fn new() -> Self {
        Queue
    }
}

pub fn run() -> usize {
    let double = |x: usize| x * 2;
    let mut stack: Stack<u8> = Stack::new();
    stack.push(1);
    let _queue = Queue::new();
    println!("{:?}", stack);
    double(stack.items.len())
}
