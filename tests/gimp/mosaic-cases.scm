; The cases of the GIMP plug-in test: each loads a picture from DIR, calls plug-in-zelmara-mosaic
; or plug-in-zelmara-mosaic-looks the way a batch script does and exports what it made to DIR as PNG. gimp_plugin_test.cpp runs
; them in one headless GIMP and compares the files with zelmara-cli's output.

(define (zel-path dir name) (string-append dir "/" name))

(define (zel-load dir name)
  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE (zel-path dir name) name))))
    (list image (car (gimp-image-get-active-drawable image)))))

; PNG without compression; colour values under transparent pixels are kept.
(define (zel-export image drawable dir name)
  (file-png-save2 RUN-NONINTERACTIVE image drawable (zel-path dir name) name
                  0 0 0 0 0 0 0 0 1))

; Settings A: cell size 12, randomness 70, edges, emboss, seed 2024.
(define (zel-mosaic-a image drawable)
  (plug-in-zelmara-mosaic RUN-NONINTERACTIVE image drawable 12 70 TRUE TRUE 2024))
; Settings B: cell size 8, randomness 0, neither edges nor emboss, seed 4000000000 (a 32-bit
; seed above 2^31 is passed as the negative number of the same bits).
(define (zel-mosaic-b image drawable)
  (plug-in-zelmara-mosaic RUN-NONINTERACTIVE image drawable 8 0 FALSE FALSE -294967296))

(define (zel-case-rgb dir)
  (let* ((a (zel-load dir "photo.png")) (b (zel-load dir "photo.png")))
    (zel-mosaic-a (car a) (cadr a))
    (zel-export (car a) (cadr a) dir "rgb-a.png")
    (zel-mosaic-b (car b) (cadr b))
    (zel-export (car b) (cadr b) dir "rgb-b.png")))

(define (zel-case-alpha dir)
  (let* ((a (zel-load dir "alpha.png")))
    (zel-mosaic-a (car a) (cadr a))
    (zel-export (car a) (cadr a) dir "alpha-a.png")))

; A layer moved by (7, 3) and a selection of 40 x 30 pixels at (20, 10) of the image: the layer's
; pixels (13, 7) to (52, 36) change.
(define (zel-case-selection dir)
  (let* ((a (zel-load dir "photo.png")) (image (car a)) (layer (cadr a)))
    (gimp-layer-set-offsets layer 7 3)
    (gimp-image-select-rectangle image CHANNEL-OP-REPLACE 20 10 40 30)
    (zel-mosaic-a image layer)
    (zel-export image layer dir "selection-a.png")))

; Grey with alpha: the grey picture GIMP makes is exported for zelmara-cli, then the mosaic.
(define (zel-case-grey dir)
  (let* ((a (zel-load dir "alpha.png")) (image (car a)))
    (gimp-image-convert-grayscale image)
    (let ((layer (car (gimp-image-get-active-drawable image))))
      (zel-export image layer dir "grey-source.png")
      (zel-mosaic-b image layer)
      (zel-export image layer dir "grey-b.png"))))

; Higher precisions: the mosaic in 16-bit and in linear float, exported back at 8 bits.
(define (zel-precision-case dir precision name)
  (let* ((a (zel-load dir "alpha.png")) (image (car a)))
    (gimp-image-convert-precision image precision)
    (zel-mosaic-a image (car (gimp-image-get-active-drawable image)))
    (gimp-image-convert-precision image PRECISION-U8-GAMMA)
    (zel-export image (car (gimp-image-get-active-drawable image)) dir name)))

(define (zel-case-precision dir)
  (zel-precision-case dir PRECISION-U16-GAMMA "u16-a.png")
  (zel-precision-case dir PRECISION-FLOAT-LINEAR "float-a.png"))

; The last values, stored as GIMP stores them: six little-endian 32-bit fields, cell size 8,
; randomness 0, edges, no emboss, seed 77, no new seed each time.
(define (zel-le32 n)
  (list (modulo n 256) (modulo (quotient n 256) 256) (modulo (quotient n 65536) 256)
        (quotient n 16777216)))

(define (zel-case-last-values dir)
  (let* ((a (zel-load dir "photo.png"))
         (data (apply append (map zel-le32 '(8 0 1 0 77 0)))))
    (gimp-procedural-db-set-data "plug-in-zelmara-mosaic" (length data) (list->vector data))
    (plug-in-zelmara-mosaic RUN-WITH-LAST-VALS (car a) (cadr a) 0 0 0 0 0)
    (zel-export (car a) (cadr a) dir "last-values.png")))

; The looks procedure: its arguments are the classic ones followed by the cell colour (0 sample,
; 1 mean), the outline width (0 for none) and the outline colour. In the quoted lists the
; booleans are written 0 and 1 (a quoted TRUE is a symbol). Each run's output is named in
; gimp_plugin_test.cpp with the zelmara-cli options that give the same pixels.
(define (zel-looks-run dir output settings)
  (let* ((a (zel-load dir "photo.png")))
    (apply plug-in-zelmara-mosaic-looks
           (append (list RUN-NONINTERACTIVE (car a) (cadr a)) settings))
    (zel-export (car a) (cadr a) dir output)))

(define (zel-case-looks dir)
  (zel-looks-run dir "looks-classic.png" '(12 70 1 1 2024 0 0 (0 0 0)))
  (zel-looks-run dir "looks-mean.png" '(12 70 0 1 2024 1 0 (0 0 0)))
  (zel-looks-run dir "looks-outline.png" '(8 0 0 0 -294967296 0 2.5 (32 160 255)))
  (zel-looks-run dir "looks-both.png" '(10 50 0 1 5 1 0.75 (0 0 0))))

; Last values of the looks procedure: first with only the classic record stored (six fields, as
; an older plug-in stored them), which it reads with the default looks; then its own record: the
; six fields (cell size 12, randomness 30, no edges, emboss, seed 9, no new seed each time), mean
; (1), the outline colour 0x20A0FF and the width 1.5 as a little-endian double.
(define (zel-case-looks-last-values dir)
  (let* ((a (zel-load dir "photo.png"))
         (b (zel-load dir "photo.png"))
         (classic (apply append (map zel-le32 '(8 0 1 0 77 0))))
         (looks (append (apply append (map zel-le32 '(12 30 0 1 9 0 1 2138367)))
                        '(0 0 0 0 0 0 248 63))))
    (gimp-procedural-db-set-data "plug-in-zelmara-mosaic" (length classic)
                                 (list->vector classic))
    (plug-in-zelmara-mosaic-looks RUN-WITH-LAST-VALS (car a) (cadr a) 0 0 0 0 0 0 0 '(0 0 0))
    (zel-export (car a) (cadr a) dir "looks-last-classic.png")
    (gimp-procedural-db-set-data "plug-in-zelmara-mosaic-looks" (length looks)
                                 (list->vector looks))
    (plug-in-zelmara-mosaic-looks RUN-WITH-LAST-VALS (car b) (cadr b) 0 0 0 0 0 0 0 '(0 0 0))
    (zel-export (car b) (cadr b) dir "looks-last.png")))

; Refusals of the looks: an outline with edges, widths outside 0.5 ... 50, an unknown cell
; colour. The picture is exported as it is afterwards; GIMP prints the plug-in's messages.
(define (zel-case-looks-refusals dir)
  (let* ((a (zel-load dir "photo.png")) (image (car a)) (layer (cadr a)))
    (for-each
      (lambda (looks)
        (catch #f (apply plug-in-zelmara-mosaic-looks
                         (append (list RUN-NONINTERACTIVE image layer 10 50) looks))))
      '((1 0 1 0 2 (0 0 0))
        (0 0 1 0 0.2 (0 0 0))
        (0 0 1 0 -1 (0 0 0))
        (0 0 1 0 51 (0 0 0))
        (0 0 1 2 0 (0 0 0))))
    (zel-export image layer dir "refused-looks.png")))

; Refusals: a cell size of 0 and an indexed layer. The picture is exported as it is afterwards;
; GIMP prints the plug-in's messages.
(define (zel-case-refusals dir)
  (let* ((a (zel-load dir "photo.png")) (image (car a)) (layer (cadr a)))
    (catch #f (plug-in-zelmara-mosaic RUN-NONINTERACTIVE image layer 0 50 FALSE FALSE 1))
    (zel-export image layer dir "refused-size.png")
    (gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 16 FALSE FALSE "")
    (catch #f (plug-in-zelmara-mosaic RUN-NONINTERACTIVE image layer 10 50 FALSE FALSE 1))))
