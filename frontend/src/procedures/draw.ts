// What a running test shows on its canvas: the fixation mark, the stimulus and the trial counter.
import type { Calibration } from './calibration';
import { onScreen } from './projection';
import type { TestType } from '../api/types';
import type { Stimulus } from './sequence';
import { defaultParams, type PeripheralParams } from '../protocols/schema';

const FIELD_LEVEL = 40;
const FIELD_BACKGROUND = `rgb(${FIELD_LEVEL},${FIELD_LEVEL},${FIELD_LEVEL})`;

/** The dot the eyes rest on where the protocol names none: the peripheral test's default. */
const DEFAULT_FIXATION = (defaultParams('peripheral_rt') as PeripheralParams).fixation;

interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

const overlaps = (a: Rect, b: Rect) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

/** A shape's box with room for the edge pixels that antialiasing touches. */
const padded = (x: number, y: number, w: number, h: number): Rect => ({
  x: Math.floor(x) - 2,
  y: Math.floor(y) - 2,
  w: Math.ceil(w) + 5,
  h: Math.ceil(h) + 5,
});

export interface DrawingOptions {
  canvas: HTMLCanvasElement;
  testType: TestType;
  calibration: Calibration;
  background?: string;
  /** The mark the eyes rest on in the peripheral and field tests. */
  fixation?: { size_deg: number; color: string };
}

/**
 * The canvas of a run. It remembers what is on it now, and each change repaints only those
 * boxes: clearing the whole canvas makes the engine repaint the whole screen in software, which
 * stalls the next frames.
 */
export class StageDrawing {
  private readonly ctx: CanvasRenderingContext2D;
  private fixationBox: Rect | null = null;
  private stimulusBox: Rect | null = null;
  private counterBox: Rect | null = null;
  /** The trial counter's text; drawn by drawCounter. */
  counter = '';

  constructor(private readonly o: DrawingOptions) {
    const ctx = o.canvas.getContext('2d');
    if (!ctx) throw new Error('the canvas cannot be drawn on');
    this.ctx = ctx;
  }

  /** Measures the canvas again and clears it. */
  resize(): void {
    const dpr = window.devicePixelRatio || 1;
    const c = this.o.canvas;
    c.width = Math.round(c.clientWidth * dpr);
    c.height = Math.round(c.clientHeight * dpr);
    this.ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    this.clear();
  }

  clear(): void {
    const c = this.o.canvas;
    this.ctx.fillStyle = this.background();
    this.ctx.fillRect(0, 0, c.clientWidth, c.clientHeight);
    this.fixationBox = this.stimulusBox = this.counterBox = null;
  }

  /** The mark the eyes rest on; drawn only where it is not on the canvas already. */
  drawFixation(): void {
    if (this.fixationBox) return;
    if (this.centralTest()) {
      this.fixationBox = this.drawCross();
      return;
    }
    const f = this.o.fixation ?? DEFAULT_FIXATION;
    this.fixationBox = this.drawDot(0, 0, f.size_deg, f.color);
  }

  /** Takes the stimulus off and puts back the fixation it hid or touched. */
  eraseStimulus(): void {
    if (!this.stimulusBox) return;
    const box = this.stimulusBox;
    this.erase(box);
    this.stimulusBox = null;
    if (this.fixationBox && overlaps(this.fixationBox, box)) this.fixationBox = null;
    this.drawFixation();
    if (this.counterBox && overlaps(this.counterBox, box)) this.drawCounter();
  }

  /** The trial counter, in the lower right corner outside the stimulus field. */
  drawCounter(): void {
    if (this.counterBox) this.erase(this.counterBox);
    this.counterBox = null;
    if (!this.counter) return;
    const c = this.o.canvas;
    this.ctx.font = '13px system-ui, sans-serif';
    this.ctx.textAlign = 'right';
    this.ctx.textBaseline = 'bottom';
    this.ctx.fillStyle = 'rgba(255, 255, 255, 0.6)';
    const right = c.clientWidth - 20;
    const bottom = c.clientHeight - 16;
    const width = this.ctx.measureText(this.counter).width;
    this.ctx.fillText(this.counter, right, bottom);
    this.counterBox = padded(right - width, bottom - 16, width, 18);
  }

  drawStimulus(s: Stimulus): void {
    // The central cross gives way to the stimulus; anywhere else the fixation stays and the
    // counter leaves, so nothing but the stimulus catches the eye.
    if (this.centralTest()) this.eraseFixation();
    else this.eraseCounter();
    const [x, y, r] = this.place(s.x_deg, s.y_deg, s.size_deg);
    this.ctx.fillStyle = stimulusColor(s);
    this.ctx.beginPath();
    this.outline(s.shape, x, y, r);
    this.ctx.fill();
    this.stimulusBox = padded(x - r, y - r, 2 * r, 2 * r);
  }

  private background(): string {
    return this.o.background ?? (this.o.testType === 'visual_field' ? FIELD_BACKGROUND : '#000000');
  }

  private erase(r: Rect): void {
    this.ctx.fillStyle = this.background();
    this.ctx.fillRect(r.x, r.y, r.w, r.h);
  }

  private centre(): [number, number] {
    return [this.o.canvas.clientWidth / 2, this.o.canvas.clientHeight / 2];
  }

  private centralTest(): boolean {
    return this.o.testType === 'central_rt' || this.o.testType === 'choice_rt';
  }

  private drawCross(): Rect {
    const [cx, cy] = this.centre();
    this.ctx.strokeStyle = '#9ca3af';
    this.ctx.lineWidth = 2;
    this.ctx.beginPath();
    this.ctx.moveTo(cx - 8, cy);
    this.ctx.lineTo(cx + 8, cy);
    this.ctx.moveTo(cx, cy - 8);
    this.ctx.lineTo(cx, cy + 8);
    this.ctx.stroke();
    return padded(cx - 9, cy - 9, 18, 18);
  }

  private eraseFixation(): void {
    if (!this.fixationBox) return;
    this.erase(this.fixationBox);
    this.fixationBox = null;
  }

  private eraseCounter(): void {
    if (!this.counterBox) return;
    this.erase(this.counterBox);
    this.counterBox = null;
  }

  /** Centre and radius on the canvas, where the eye sees the given angles. */
  private place(xDeg: number, yDeg: number, sizeDeg: number): [number, number, number] {
    const [cx, cy] = this.centre();
    const p = onScreen(xDeg, yDeg, sizeDeg, this.o.calibration);
    return [cx + p.x_px, cy + p.y_px, Math.max(1, p.r_px)];
  }

  private drawDot(xDeg: number, yDeg: number, sizeDeg: number, color: string): Rect {
    const [x, y, r] = this.place(xDeg, yDeg, sizeDeg);
    this.ctx.fillStyle = color;
    this.ctx.beginPath();
    this.ctx.arc(x, y, r, 0, Math.PI * 2);
    this.ctx.fill();
    return padded(x - r, y - r, 2 * r, 2 * r);
  }

  /** The path of a stimulus's shape around (x, y) with radius r. */
  private outline(shape: Stimulus['shape'], x: number, y: number, r: number): void {
    switch (shape) {
      case 'square':
        this.ctx.rect(x - r, y - r, 2 * r, 2 * r);
        break;
      case 'triangle':
        this.ctx.moveTo(x, y - r);
        this.ctx.lineTo(x + r, y + r);
        this.ctx.lineTo(x - r, y + r);
        this.ctx.closePath();
        break;
      case 'diamond':
        this.ctx.moveTo(x, y - r);
        this.ctx.lineTo(x + r, y);
        this.ctx.lineTo(x, y + r);
        this.ctx.lineTo(x - r, y);
        this.ctx.closePath();
        break;
      default:
        this.ctx.arc(x, y, r, 0, Math.PI * 2);
    }
  }
}

/** A contrast is a step above the field's own grey, so contrast 0 is invisible. */
function stimulusColor(s: Stimulus): string {
  if (s.contrast === undefined) return s.color;
  const level = Math.round(FIELD_LEVEL + s.contrast * (255 - FIELD_LEVEL));
  return `rgb(${level},${level},${level})`;
}
