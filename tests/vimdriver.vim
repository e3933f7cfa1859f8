" The side of the tests' driver (vimdriver.exe) inside gvim: sets a case's buffer and caret, tells
" when the keys typed so far have been handled, and says what the buffer and the cursor are.
"
" The driver reads with expressions sent over Vim's client-server messages (DriverState()), which
" gvim evaluates the moment they come; it changes the buffer only through keys, which gvim takes in
" the order they came, as it takes the user's.

" F12, typed after other keys, counts once gvim has handled every key before it, in any mode, the
" mode left as it was.
let g:driver_settled = 0
noremap <F12> <Cmd>let g:driver_settled += 1<CR>
noremap! <F12> <Cmd>let g:driver_settled += 1<CR>

" The case that DriverApply() sets: the text, lines split by LF, and the caret as the number of
" characters before it (a line break counts one).
function DriverLoad(text, caret)
  let g:driver_case = [a:text, a:caret]
  return ''
endfunction

" Run from Normal mode: the buffer holds the case's text, with no undo history and no changes to
" save, and gvim is back in Insert mode with the cursor at the caret, as the user typing there has it.
function DriverApply()
  let [text, caret] = g:driver_case
  let levels = &undolevels
  set undolevels=-1
  silent %delete _
  call setline(1, split(text, "\n", 1))
  let &undolevels = levels
  set nomodified
  let line = 1
  let left = caret
  while left > strchars(getline(line)) && line < line('$')
    let left -= strchars(getline(line)) + 1
    let line += 1
  endwhile
  call setcursorcharpos(line, left + 1)
  if left >= strchars(getline(line))
    startinsert!
  else
    startinsert
  endif
endfunction

" The characters before a position (getcharpos()'s list), line breaks one each.
function s:Offset(position)
  let before = 0
  for line in range(1, a:position[1] - 1)
    let before += strchars(getline(line)) + 1
  endfor
  return before + a:position[2] - 1
endfunction

" "MODE CARET ANCHOR MODIFIED", a line feed, then the buffer's lines joined by line feeds. MODE is
" mode()'s (i Insert, R Replace, s Select, v Visual, n Normal); ANCHOR is the other end of a
" selection, the caret where nothing is selected.
function DriverState()
  let caret = s:Offset(getcursorcharpos())
  let anchor = mode() =~# "[vVsS\<C-V>\<C-S>]" ? s:Offset(getcharpos('v')) : caret
  return printf("%s %d %d %d\n", mode(), caret, anchor, &modified) . join(getline(1, '$'), "\n")
endfunction
