// Adapter library core: channels over SocketCAN or a virtual bus.
