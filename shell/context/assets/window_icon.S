// The default window icon, 32 x 32 RGBA, taken into the object as it is.
  .section .rodata
  .balign 16
  .globl ostrel_window_icon
  .hidden ostrel_window_icon
ostrel_window_icon:
  .incbin "window_icon.rgba"
  .section .note.GNU-stack,"",@progbits
