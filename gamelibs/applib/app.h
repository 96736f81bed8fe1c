// The application library: the message pump (2-D primitives and list helpers join it).
#pragma once

// Drains the thread's message queue without waiting; 1 when WM_QUIT was among the messages.
int appPumpMessages();
